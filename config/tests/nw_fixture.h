// Test fixture of the NetWare dialogs and sheets: the PalvorTest print
// servers, and the stand-in NetWare client bound in process over a small
// world of two file servers and a directory tree.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

#include "netware_binding.h"
#include "keslo.h"
#include "palvor_fixture.h"
#include "platform/nwworld.h"
#include "platform/registry.h"

namespace palvor_test {

// FS1 is supervised, FS2 only read; the user is ADMIN.ACME, logged into
// ACME_TREE with SALES.ACME as context, holding Supervisor rights there.
inline constexpr const char* kNwWorld = R"({"attached": ["FS1", "FS2"],
  "file_servers": [
    {"name": "FS1", "access_level": 51, "tree": "ACME_TREE",
     "queues": [{"name": "Q1"}, {"name": "Q3"},
                {"name": "Q2", "attributes": {"27": [{"number": 0, "text": "SYS:QUEUES\\Q2.QDR"}]}}],
     "objects": [{"name": "SUPERVISOR", "type": "0x0100"}, {"name": "JOE", "type": "0x0100"},
                 {"name": "STAFF", "type": "0x0200"},
                 {"name": "FS1", "type": "0x0400"}, {"name": "FS2", "type": "0x0400"}],
     "print_servers": [{"name": "PSRV"}]},
    {"name": "FS2", "access_level": 68, "queues": [{"name": "Q1"}]}],
  "directory": {"tree": "ACME_TREE", "context": "SALES.ACME", "user": "ADMIN.ACME",
    "objects": [{"name": "US", "class": "Country"},
                {"name": "ACME", "class": "Organization"},
                {"name": "SALES.ACME", "class": "Organizational Unit"},
                {"name": "EAST.SALES.ACME", "class": "Organizational Unit"},
                {"name": "ADMIN.ACME", "class": "User", "password": "pw"},
                {"name": "ANN.SALES.ACME", "class": "User"},
                {"name": "SYS.SALES.ACME", "class": "Volume"},
                {"name": "NDSPS.SALES.ACME", "class": "Print Server"},
                {"name": "QA.SALES.ACME", "class": "Queue"}],
    "queues": [{"name": "QA.SALES.ACME", "attributes": {"8": "FS1\\Q1"}}],
    "rights": [{"subject": "ADMIN.ACME", "object": "SALES.ACME", "rights": 31},
               {"subject": "ADMIN.ACME", "object": "EAST.SALES.ACME", "rights": 31},
               {"subject": "ADMIN.ACME", "object": "ACME", "rights": 1}]}})";

class NetWareUiTest : public PalvorTest {
 protected:
  void SetUp() override {
    brelloc_test::bind_netware_client_in_process();
    PalvorTest::SetUp();
    world(kNwWorld);
  }
  void world(const std::string& text) {
    std::string error;
    ASSERT_TRUE(nwworld::load_fixture_text(text, &error)) << error;
    nwworld::clear_call_log();
  }
  // The world with one JSON member added at its top level.
  void world_with(const std::string& member) {
    std::string w = kNwWorld;
    w.insert(w.rfind('}'), ", " + member);
    world(w);
  }
  static std::vector<std::string> calls(const std::string& name) {
    std::vector<std::string> out;
    for (auto& l : nwworld::call_log())
      if (l.rfind(name + "(", 0) == 0) out.push_back(l);
    return out;
  }
  static QTreeWidget* tree(ui::DialogBase& d, int id) {
    return qobject_cast<QTreeWidget*>(d.GetDlgItem(id));
  }
  // The item with this text (searched in the whole tree); null when absent.
  static QTreeWidgetItem* find(QTreeWidget* t, const std::string& text) {
    auto found = t->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
  }
  static std::vector<std::string> children(QTreeWidgetItem* item) {
    std::vector<std::string> out;
    for (int i = 0; item && i < item->childCount(); ++i) out.push_back(item->child(i)->text(0).toStdString());
    return out;
  }
  static void select(QTreeWidget* t, QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    t->setCurrentItem(item);
    item->setSelected(true);
  }
  // Chooses an entry of a drop-down list as the user does.
  static void choose(ui::DialogBase& d, int id, const std::string& entry) {
    const int at = ui::FindStringExact(d.GetDlgItem(id), entry);
    ASSERT_GE(at, 0) << entry;
    ui::SetCurSel(d.GetDlgItem(id), at);
    d.OnCommand(id, ui::Notify::SelChange);
  }
  static void double_click(QTreeWidget* t, QTreeWidgetItem* item) {
    select(t, item);
    emit t->itemDoubleClicked(item, 0);
  }
  // A modal handler that ends its window with Cancel when it returns early
  // (a failed assertion), so a test fails instead of waiting for ever.
  static ui::ModalDriver::Handler closing(std::function<void(ui::ModalWindow&)> fn) {
    return [fn](ui::ModalWindow& w) {
      fn(w);
      if (::testing::Test::HasFatalFailure()) w.EndDialog(ui::IDCANCEL);
    };
  }
  // Whether the directory holds an object of the class in the context.
  static bool in_directory(const std::string& full_name, const std::string& cls) {
    NWDSContextHandle c = NWDSCreateContext();
    NWDSSetContext(c, DCK_NAME_CONTEXT, "[Root]");
    char dn[514] = {};
    NWDSObjectInfo info{};
    const int rc = NWDSReadObjectInfo(c, full_name.c_str(), dn, &info);
    NWDSFreeContext(c);
    return rc == 0 && cls == info.baseClass;
  }
};

}  // namespace palvor_test
