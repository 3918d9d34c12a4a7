// The directory print server and remote printer sheets against simulated
// print servers and the stand-in directory: the pages, the record each
// writes, the directory objects made, refusals, and the users to notify
// that a port without a queue cannot keep.
#include <QLineEdit>

#include "../src/nw_nds_sheets.h"
#include "nw_fixture.h"

namespace {

using namespace palvor_test;

// Drives the directory sheets from the Palvor command down to the record in a simulated print
// server and the objects in the directory. Handlers act as the user: the outer one is registered
// before the command, nested ones before the click that opens their window. After the command the
// tests read the record back through the DM functions and compare messages, directory objects and
// the number of resets. An accepted sheet ends in a reset, so that counter tells a write from a
// refusal or a cancel; it runs on through a whole test. The last suite opens the sheets of all
// four commands on a range of models.
class NwNdsTest : public NetWareUiTest {
 protected:
  // A print server of its own per name (the library keeps what it read of a
  // device for the whole process), with an alias.
  DeviceRef start(const std::string& name, const std::string& alias) {
    mgmt::DeviceConfig c;
    c.name = name;
    c.family = mgmt::parse_family("dunmar");
    c.model_code = 8;
    c.reset_silence_ms = 0;
    add(std::move(c));
    // The directory print server bears the alias.
    std::vector<uint8_t> a(alias.begin(), alias.end());
    // The alias is kept as a string with its end mark, so NDSB takes five bytes.
    a.push_back(0);
    model(name).store().put(0x50, 0x0200, a);
    // Discovery comes after the alias is stored, because the library keeps the first values it
    // reads of a device.
    discover();
    // The reset dialog is confirmed whenever it appears and counted in resets, so tests need no
    // handler of their own for it.
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      ++resets;
      w.EndDialog(ui::IDOK);
    });
    return make_ref(name, alias, DM_MODEL_DUNMAR_3PORT);
  }
  static palvor::CUiNdsPSPort& port(ui::PropertySheet& s, int i) {
    // The cast is to a reference and throws when the page is not a port page. Index 0 is the
    // device page, so ports start at 1.
    return dynamic_cast<palvor::CUiNdsPSPort&>(*s.GetPage(i));
  }
  // Assigns a queue by a double-click on it in a port page's tree.
  static void assign(ui::PropertyPage& p, const std::string& queue) {
    QTreeWidget* t = tree(p, 1003);
    double_click(t, find(t, queue));
  }
  // Configures name as the directory print server of the context through
  // the sheet, assigning QA to its first port.
  void make_host(DeviceRef& ref) {
    ui::driver().Expect(palvor::kNdsPsCaption, closing([&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ASSERT_TRUE(s.SetActivePage(1));
      assign(*s.GetPage(1), "QA");
      s.PressButton(ui::PSBTN_OK);
    }));
    // The handler runs inside this call. Afterwards the device has its record, resets has gone up
    // by one and the directory holds the print server for later steps of the test.
    Palvor(&ref, PALVOR_NDS_PS, nullptr, nullptr);
  }
  int resets = 0;
};

TEST_F(NwNdsTest, PrintServerSheetWritesTheRecordAndMakesTheObjects) {
  DeviceRef ref = start("PR080001", "NDSHOST");
  ui::driver().Expect(palvor::kNdsPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // One device page and three port pages, as the model has three ports.
    ASSERT_EQ(s.GetPageCount(), 4);
    auto& dev = *s.GetActivePage();
    EXPECT_EQ(dev.GetDlgItemText(1061), "SALES.ACME");
    EXPECT_EQ(dev.GetDlgItemText(1033), "4");
    type_into(dev, 1037, "pw");
    shoot(w, "nw_nds_ps_device");

    ASSERT_TRUE(s.SetActivePage(1));
    auto& p1 = port(s, 1);
    assign(p1, "QA");
    assign(p1, "QA");  // once only
    // The tree item reads QA, but the port keeps the full name, and the second double-click has
    // not added it again.
    EXPECT_EQ(p1.queues, std::vector<std::string>{"QA.SALES.ACME"});
    // The inner sheet opens within the click on 1033 below, which returns only once that sheet is
    // closed, so its handler has to be in place by now.
    ui::driver().Expect(palvor::kNdsAdvCaption, closing([&](ui::ModalWindow& a) {
      auto& adv = a.as<ui::PropertySheet>();
      ASSERT_EQ(adv.GetPageCount(), 2);
      auto& prn = *adv.GetActivePage();
      // The default printer name is made of the alias and the port, not of the device name
      // PR080001.
      EXPECT_EQ(prn.GetDlgItemText(1045), "NDSHOST-LPT1");
      EXPECT_EQ(prn.GetDlgItemText(1046), "SALES.ACME");
      shoot(a, "nw_nds_printer");
      ASSERT_TRUE(adv.SetActivePage(1));
      auto& nfy = *adv.GetPage(1);
      QTreeWidget* t = tree(nfy, 1039);
      select(t, find(t, "ANN"));
      EXPECT_TRUE(nfy.ClickDlgItem(1041));
      nfy.CheckDlgButton(1055, 1);
      shoot(a, "nw_nds_notify");
      adv.PressButton(ui::PSBTN_OK);
    }));
    EXPECT_TRUE(p1.ClickDlgItem(1033));
    shoot(w, "nw_nds_ps_port");
    s.PressButton(ui::PSBTN_OK);
  }));
  Palvor(&ref, PALVOR_NDS_PS, nullptr, nullptr);
  EXPECT_EQ(resets, 1);
  // The text after the stream operator is evaluated only when the check fails, so front is never
  // called on an empty list.
  EXPECT_TRUE(shown().empty()) << shown().front().text;

  DMNdsPsConfig r{};
  // The size is filled in before the call, as with the other DM records.
  r.size = sizeof r;
  ASSERT_EQ(DMGetNDSPSConfig("PR080001", &r), 0);
  EXPECT_STREQ(r.context, "SALES.ACME");
  EXPECT_STREQ(r.tree, "ACME_TREE");
  EXPECT_EQ(by_value(r.passwordSet), 1u);
  ASSERT_EQ(by_value(r.queueCount), 1u);
  EXPECT_STREQ(r.queues[0].queue, "QA.SALES.ACME");
  ASSERT_EQ(by_value(r.notifyCount), 1u);
  // The user was selected as ANN and is stored with the full name, like the queue.
  EXPECT_STREQ(r.notify[0].name, "ANN.SALES.ACME");
  EXPECT_TRUE(in_directory("NDSHOST.SALES.ACME", "Print Server"));
  // No logged call may carry the password, which is looked for in upper case. The quotes belong to
  // the search, so that a longer name containing these letters does not match.
  for (auto& l : nwworld::call_log()) EXPECT_EQ(l.find("\"PW\""), std::string::npos) << l;
}

TEST_F(NwNdsTest, NewQueueOfAPortIsMadeInTheChosenContainerAndAssigned) {
  DeviceRef ref = start("PR080008", "NDSF");
  ui::driver().Expect(palvor::kNdsPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_TRUE(s.SetActivePage(1));
    auto& p = port(s, 1);
    QTreeWidget* t = tree(p, 1003);
    // A queue's container is the one its new queue goes into.
    select(t, find(t, "QA"));
    ui::driver().Expect(palvor::kNewNdsQueueCaption, closing([&](ui::ModalWindow& q) {
      auto& create = q.as<ui::PropertySheet>();
      auto& page = *create.GetPage(0);
      // The new queue's context comes from the selected item: QA is no container itself, so
      // SALES.ACME, which holds it, is used.
      EXPECT_EQ(page.GetDlgItemText(1081), "SALES.ACME");
      type_into(page, 1079, "NEWQ");
      select(tree(page, 1080), find(tree(page, 1080), "SYS"));
      create.PressButton(ui::PSBTN_OK);
    }));
    EXPECT_TRUE(p.ClickDlgItem(1093));
    // The queue is assigned to the port as soon as it has been made, with no double-click on it.
    EXPECT_EQ(p.queues, std::vector<std::string>{"NEWQ.SALES.ACME"});
    EXPECT_NE(find(t, "NEWQ"), nullptr);
    // Cancelling discards the port's assignment but not the queue. It was created when the inner
    // sheet closed, so it is still in the directory afterwards, while the device is not reset.
    s.PressButton(ui::PSBTN_CANCEL);
  }));
  Palvor(&ref, PALVOR_NDS_PS, nullptr, nullptr);
  EXPECT_TRUE(in_directory("NEWQ.SALES.ACME", "Queue"));
  EXPECT_TRUE(shown().empty()) << shown().front().text;
  EXPECT_EQ(resets, 0);
}

TEST_F(NwNdsTest, UsersOfAPortWithoutQueueAreNotDroppedUnseen) {
  DeviceRef ref = start("PR080002", "NDSB");
  // No comes first because it leaves the device as it was; the round with Yes then starts from the
  // same state on the same print server.
  for (int answer : {ui::IDNO, ui::IDYES}) {
    SCOPED_TRACE(answer);
    ui::messages().clear();
    ui::messages().Script(answer);
    ui::driver().Expect(palvor::kNdsPsCaption, closing([&](ui::ModalWindow& w) {
      auto& s = w.as<ui::PropertySheet>();
      ASSERT_TRUE(s.SetActivePage(2));
      // The second port gets a queue so that the sheet as a whole has one, and the question can
      // only concern the first port.
      assign(*s.GetPage(2), "QA");
      // The first port has a user to notify but no queue.
      ASSERT_TRUE(s.SetActivePage(1));
      ui::driver().Expect(palvor::kNdsAdvCaption, closing([&](ui::ModalWindow& a) {
        auto& adv = a.as<ui::PropertySheet>();
        ASSERT_TRUE(adv.SetActivePage(1));
        QTreeWidget* t = tree(*adv.GetPage(1), 1039);
        select(t, find(t, "ANN"));
        adv.GetPage(1)->ClickDlgItem(1041);
        adv.PressButton(ui::PSBTN_OK);
      }));
      port(s, 1).ClickDlgItem(1033);
      s.PressButton(ui::PSBTN_OK);
      // No returns the user to the sheet with nothing written, so it has to be cancelled here.
      // After Yes the sheet has closed by itself.
      if (answer == ui::IDNO) {
        EXPECT_TRUE(s.is_running());
        s.PressButton(ui::PSBTN_CANCEL);
      }
    }));
    Palvor(&ref, PALVOR_NDS_PS, nullptr, nullptr);
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].text,
              ui::format_message(text(palvor::IDS_NOTIFY_DROPPED), {text(59153)}));
    // The counter is not cleared between the rounds: it is 0 after No and 1 after Yes.
    EXPECT_EQ(resets, answer == ui::IDYES ? 1 : 0);
  }
  DMNdsPsConfig r{};
  r.size = sizeof r;
  ASSERT_EQ(DMGetNDSPSConfig("PR080002", &r), 0);
  // The queue of the second port was written, while ANN, entered on the port without one, was left
  // out of the record.
  EXPECT_EQ(by_value(r.queueCount), 1u);
  EXPECT_EQ(by_value(r.notifyCount), 0u);
}

TEST_F(NwNdsTest, MoreThanThirtyTwoQueuesAreRefused) {
  DeviceRef ref = start("PR080003", "NDSC");
  ui::driver().Expect(palvor::kNdsPsCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    // Three ports with 11 queues each make 33, one more than allowed, so the limit holds for the
    // sheet and not for a page. The names run from Q100 to Q110, Q200 to Q210 and Q300 to Q310, so
    // none is a duplicate. They go straight into the pages because the directory has a single
    // queue to click on.
    for (int p = 1; p <= 3; ++p)
      for (int q = 0; q < 11; ++q) port(s, p).queues.push_back("Q" + std::to_string(p * 100 + q) + ".SALES.ACME");
    s.PressButton(ui::PSBTN_OK);
    EXPECT_TRUE(s.is_running());
    s.PressButton(ui::PSBTN_CANCEL);
  }));
  Palvor(&ref, PALVOR_NDS_PS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61594});
  EXPECT_EQ(resets, 0);
}

TEST_F(NwNdsTest, SheetsAreRefusedOutsideTheirTreeOrMode) {
  DeviceRef ref = start("PR080004", "NDSD");
  // The device must first hold a record with a tree, or there would be nothing for the other tree
  // to differ from.
  make_host(ref);
  ASSERT_EQ(resets, 1);
  struct Row {
    const char* change;
    const char* to;
    int command;
    std::vector<int> ids;
  } const table[] = {
      {"\"user\": \"ADMIN.ACME\",", "\"user\": \"ADMIN.ACME\", \"authenticated\": false,", PALVOR_NDS_PS,
       {palvor::IDS_NOT_AUTHENTICATED}},
      // The library itself tells a print server of another tree.
      {"\"tree\": \"ACME_TREE\", \"context\"", "\"tree\": \"OTHER\", \"context\"", PALVOR_NDS_PS, {4818}},
  };
  for (const Row& r : table) {
    std::string w = kNwWorld;
    // The second pattern takes in the context member after the tree, which makes it match the
    // directory entry and not the tree named at FS1.
    w.replace(w.find(r.change), std::strlen(r.change), r.to);
    world(w);
    ui::messages().clear();
    Palvor(&ref, r.command, nullptr, nullptr);
    EXPECT_EQ(shown_ids(), r.ids);
  }
  // The one opening is that of make_host; both refusals came before a sheet was shown.
  EXPECT_EQ(opened(palvor::kNdsPsCaption), 1);

  // A print server in bindery mode.
  world(kNwWorld);
  ui::messages().clear();
  DeviceRef bindery = start("PR080005", "NDSE");
  model("PR080005").store().put(0x50, 0x0600, {'F', 'S', '1', 0});
  // The store was changed after start had already discovered the device, so the device is reset
  // before the command looks at its mode.
  DMResetBrelloc("PR080005");
  Palvor(&bindery, PALVOR_NDS_PS, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61586});
}

TEST_F(NwNdsTest, RemotePrinterSheetServesAQueueOfTheHost) {
  DeviceRef host = start("PR080006", "NDSHOST");
  // The remote printer needs a print server in the directory that serves QA. This makes it, and
  // the world is not loaded again afterwards, which would remove it.
  make_host(host);
  DeviceRef ref = start("PR080007", "RPDEV");
  ui::driver().Expect(palvor::kNdsRpCaption, closing([&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_EQ(s.GetPageCount(), 4);
    auto& dev = *s.GetActivePage();
    EXPECT_EQ(dev.GetDlgItemText(1061), "SALES.ACME");
    choose(dev, 1049, "NDSHOST");
    shoot(w, "nw_nds_rp_device");
    // Another context clears the print server chosen in the old one.
    ui::driver().Expect(palvor::kNdsContextDialog, closing([&](ui::ModalWindow& c) {
      auto& d = c.as<ui::Dialog>();
      select(tree(d, 1005), find(tree(d, 1005), "EAST"));
      d.ClickDlgItem(ui::IDOK);
    }));
    // EAST holds no print server, so the list is empty after the change and not merely without a
    // selection.
    dev.ClickDlgItem(1060);
    EXPECT_EQ(dev.GetDlgItemText(1061), "EAST.SALES.ACME");
    EXPECT_EQ(ui::GetCount(dev.GetDlgItem(1049)), 0);
    // Leaving the device page without a print server is refused with 61584, so the port pages
    // cannot be reached in that state.
    EXPECT_FALSE(s.SetActivePage(1));
    EXPECT_EQ(shown_ids(), std::vector<int>{61584});
    ui::driver().Expect(palvor::kNdsContextDialog, closing([&](ui::ModalWindow& c) {
      auto& d = c.as<ui::Dialog>();
      select(tree(d, 1005), find(tree(d, 1005), "SALES"));
      d.ClickDlgItem(ui::IDOK);
    }));
    dev.ClickDlgItem(1060);
    // Going back to the old context does not bring back the earlier choice; it has to be made
    // again before the port page opens.
    choose(dev, 1049, "NDSHOST");
    ASSERT_TRUE(s.SetActivePage(1));
    assign(*s.GetPage(1), "QA");
    ui::driver().Expect(palvor::kNdsAdvCaption, closing([&](ui::ModalWindow& a) {
      auto& adv = a.as<ui::PropertySheet>();
      // A remote printer has the printer page alone, without the page of users to notify that the
      // print server sheet has. The name is displayed but cannot be edited.
      ASSERT_EQ(adv.GetPageCount(), 1);
      auto* name = adv.GetActivePage()->item<QLineEdit>(1045);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text().toStdString(), "RPDEV-RLPT1");
      EXPECT_TRUE(name->isReadOnly());
      adv.PressButton(ui::PSBTN_OK);
    }));
    port(s, 1).ClickDlgItem(1033);
    s.PressButton(ui::PSBTN_OK);
  }));
  // Setting up the host has added printers as well; without this the count of one below would
  // include them.
  nwworld::clear_call_log();
  Palvor(&ref, PALVOR_NDS_RP, nullptr, nullptr);
  // One reset belongs to make_host and one to this sheet.
  EXPECT_EQ(resets, 2);
  // The directory's printer bears the name the sheet showed.
  const auto added = calls("NWPSCfgAddPrinter");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_NE(added[0].find("\"RPDEV-RLPT1.SALES.ACME\""), std::string::npos) << added[0];
  DMNdsRpConfig r{};
  r.size = sizeof r;
  ASSERT_EQ(DMGetNDSRPConfig("PR080007", &r), 0);
  EXPECT_STREQ(r.printServer, "NDSHOST");
  EXPECT_STREQ(r.context, "SALES.ACME");
  ASSERT_EQ(by_value(r.queueCount), 1u);
  EXPECT_STREQ(r.queues[0].queue, "QA.SALES.ACME");
  // The device's record holds the bare alias, whereas the printer in the directory is called
  // RPDEV-RLPT1.
  EXPECT_STREQ(r.printers[0].name, "RPDEV");
}

}  // namespace

namespace {

using namespace palvor_test;

class NwCommandsTest : public NetWareUiTest {};

// Every NetWare command opens its sheet on each model that offers the
// service, with the device page first and one page per port; a model
// without the service answers 4819.
TEST_F(NwCommandsTest, EachModelOpensTheSheetsOfItsServices) {
  struct Family {
    const char* name;
    const char* family;
    int model;
  } const families[] = {{"QB090001", "sendra", -1}, {"QB090002", "colvy", -1}, {"PR090003", "miravo", -1},
                        {"PR090004", "dunmar", 6},  {"PR090005", "dunmar", 8},  {"PR090006", "ostrana", -1},
                        {"PR090007", "peskel", -1}};
  // Ties a command to the service bit a model must report for it and to the caption of the sheet
  // it should open.
  struct Command {
    int command;
    uint32_t bit;
    int caption;
  } const commands[] = {{PALVOR_NDS_PS, DM_PS_NDS_PS, palvor::kNdsPsCaption},
                        {PALVOR_NDS_RP, DM_PS_NDS_RP, palvor::kNdsRpCaption},
                        {PALVOR_BINDERY_PS, DM_PS_BINDERY_PS, palvor::kBinderyPsCaption},
                        {PALVOR_BINDERY_RP, DM_PS_BINDERY_RP, palvor::kBinderyRpCaption}};
  for (const Family& f : families) add(f.name, f.family, f.model);
  discover();
  int offered = 0;
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    DMPrintServices services{};
    services.size = sizeof services;
    // What a model should offer is taken from the library's own answer and not from a table here,
    // so the test checks that commands and reported services agree.
    ASSERT_EQ(DMGetPrintServers(f.name, &services), 0);
    DMPortList ports{};
    ports.size = sizeof ports;
    ASSERT_EQ(DMGetPorts(f.name, &ports), 0);
    DeviceRef ref = make_ref(f.name);
    for (const Command& c : commands) {
      SCOPED_TRACE(c.command);
      ui::messages().clear();
      // Where a model lacks a service the expected sheet never opens and its handler is left over.
      // The reset drops it and restarts the count of openings, after which the driver has to be
      // made active again.
      ui::driver().reset();
      ui::driver().set_active(true);
      // The value stays -1 when no sheet opens, which no page count can equal.
      int pages = -1;
      ui::driver().Expect(c.caption, [&](ui::ModalWindow& w) {
        pages = w.as<ui::PropertySheet>().GetPageCount();
        w.as<ui::PropertySheet>().PressButton(ui::PSBTN_CANCEL);
      });
      Palvor(&ref, c.command, nullptr, nullptr);
      if (services.services & c.bit) {
        ++offered;
        EXPECT_EQ(opened(c.caption), 1);
        // A model with three ports gives 1 + 3 = 4 pages.
        EXPECT_EQ(pages, 1 + static_cast<int>(by_value(ports.count)));
        EXPECT_TRUE(shown().empty()) << shown().front().text;
      } else {
        EXPECT_EQ(opened(c.caption), 0);
        EXPECT_EQ(shown_ids(), std::vector<int>{4819});
      }
    }
  }
  // Seven models and four commands make 28 pairs. If the services came back empty, each pair would
  // pass as a refusal; this demands that more than ten sheets were really opened.
  EXPECT_GT(offered, 10);
}

}  // namespace
