// The snap-in's reads of its printer against the stand-in NDPS libraries.
#include <gtest/gtest.h>

#include "oid.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "readers.h"
#include "resources.h"
#include "tobrin_fixture.h"

using namespace tobrin;
using tobrin_test::kPrinter;
using tobrin_test::kSession;
namespace text = platform::text;

namespace {

struct ReadersTest : ::testing::Test {
  void SetUp() override {
    folder.use();
    load_resource_library();
  }
  // Replaces members of printer 7.
  void change(const std::string& json) { ASSERT_TRUE(ndpsworld::update_printer(kPrinter, json)); }
  CNdpsPrinter printer{&kSession, kPrinter};
  tobrin_test::SnapinFolder folder;
};

}  // namespace

TEST(TobrinOid, EncodesAndDecodesTheArcs) {
  // The prefix N. is short for 2.16.840.1.113719.1.4, so five written arcs become twelve.
  const Oid o("N.0.23.2.1800");
  ASSERT_TRUE(o.valid());
  // Tag 6, then 14 content bytes. The first two arcs share a byte: 2 * 40 + 16 = 96 = 0x60. Larger
  // arcs are split into groups of seven bits, with the top bit set on all but the last: 1800 = 14
  // * 128 + 8 gives 0x8E 0x08, and 840 = 6 * 128 + 72 gives 0x86 0x48.
  EXPECT_EQ(o.ber(), (std::vector<uint8_t>{6, 14, 0x60, 0x86, 0x48, 0x01, 0x86, 0xF8, 0x37, 0x01, 0x04, 0, 23, 2,
                                           0x8E, 0x08}));
  EXPECT_EQ(oid_text(o.ber().data(), o.ber().size()), "2.16.840.1.113719.1.4.0.23.2.1800");
  // The prefix D. has its own root, 1.0.10175.1.0.0.6. Both temporaries live until the whole
  // expression ends, so the pointer stays good during the call.
  EXPECT_EQ(oid_text(Oid("D.30.4").ber().data(), Oid("D.30.4").ber().size()), "1.0.10175.1.0.0.6.30.4");
  // In order: nothing at all, a prefix with no arcs, a single arc, a first arc above 2, a second
  // arc above 39 under root 1, a letter, an empty arc, and an arc too large for 32 bits.
  for (const char* bad : {"", "N.", "1", "3.1", "1.40", "N.x", "N.1..2", "N.99999999999"}) {
    EXPECT_FALSE(Oid(bad).valid()) << bad;
  }
  // The length of 3 is right here, but the last byte, 0x80, still has its continuation bit set, so
  // the final arc never ends.
  const uint8_t truncated[] = {6, 3, 0x2B, 0x86, 0x80};
  // Claims nine content bytes where one follows; the decoder must check the length against the
  // size it was given.
  const uint8_t long_length[] = {6, 9, 0x2B};
  EXPECT_FALSE(oid_text(truncated, sizeof truncated));
  EXPECT_FALSE(oid_text(long_length, sizeof long_length));
}

TEST_F(ReadersTest, DeviceRecordTakesEachAttributeIntoItsField) {
  DeviceRecord r;
  ASSERT_TRUE(printer.ReadDeviceRecord(r));
  EXPECT_EQ(text::field_view(r.text_a), "Second floor");
  EXPECT_EQ(text::field_view(r.text_b), "Front desk");
  EXPECT_EQ(text::field_view(r.text_c), "5.21");
  EXPECT_EQ(r.number_a, 2048u);
  EXPECT_EQ(r.number_b, 1u);
  EXPECT_EQ(r.number_c, 2u);
  EXPECT_EQ(r.number_d, 1234u);
  EXPECT_EQ(text::field_view(r.web_address), "http://127.0.0.1");
  EXPECT_EQ(r.details_present, 1u);
}

TEST_F(ReadersTest, WebAddressEmptyMissingOrTooLong) {
  struct Case {
    const char* attribute;
    const char* address;
  } cases[] = {
      {R"("")", "http://"},
      {R"("printer.example.com:8080")", "http://printer.example.com:8080"},
      {R"("a-print-server-name-that-is-far-too-long-for-the-field.example")", "http://"},
      {R"(7)", ""},  // not a text: no address
  };
  for (const auto& c : cases) {
    change(std::string(R"({"attributes": {"N.0.3.3.111.1.0": "X", "N.0.3.3.111.0.0": )") + c.attribute + "}}");
    // A new record for each case, so an address from the previous pass cannot satisfy this one.
    DeviceRecord r;
    ASSERT_TRUE(printer.ReadDeviceRecord(r));
    EXPECT_EQ(text::field_view(r.web_address), c.address) << c.attribute;
  }
  change(R"({"attributes": {"N.0.3.3.111.1.0": "X"}})");
  DeviceRecord r;
  ASSERT_TRUE(printer.ReadDeviceRecord(r));
  EXPECT_EQ(text::field_view(r.web_address), "");
  // With no attributes at all the read itself fails; one unrelated attribute, as above, is enough
  // for it to succeed.
  change(R"({"attributes": {}})");
  EXPECT_FALSE(printer.ReadDeviceRecord(r));
  ndpsworld::inject_fault("DPPReadAttributes", -1);
  EXPECT_FALSE(printer.ReadDeviceRecord(r));
}

TEST_F(ReadersTest, FrontPanelLinesByPanelAndLine) {
  change(R"({"objects": {"N.0.34": [
      {"N.0.34.1.0.5.2": "READY", "N.0.34.1.0.5.1": 0},
      {"N.0.34.1.0.5.2": "READY", "N.0.34.1.0.5.1": 1},
      {"N.0.34.1.0.5.2": "READY", "N.0.34.1.0.5.1": 120},
      {"N.0.34.1.0.5.2": "NO NUMBER"},
      {"N.0.34.1.0.5.2": "TRAY 3", "N.0.34.1.0.5.1": 250},
      {"N.0.34.1.0.5.2": "FOURTH", "N.0.34.1.0.5.1": 3}]}})");
  const auto lines = printer.ReadFrontPanel();
  ASSERT_EQ(lines.size(), 3u);  // room for three
  EXPECT_EQ(lines[0].text, "READY");
  EXPECT_EQ(lines[0].panel, 1);
  EXPECT_EQ(lines[1].panel, 2);  // same text on another panel is kept
  EXPECT_EQ(lines[1].line, 20);
  EXPECT_EQ(lines[2].text, "TRAY 3");
  EXPECT_EQ(lines[2].panel, 3);
  EXPECT_EQ(lines[2].line, 50);
}

TEST_F(ReadersTest, StatusListCodes) {
  // A known identifier decides both code and text, so "Off line" wins over the entry's own "Tray
  // 2". A plain string is shown as it stands with code 106, and a status without the N.0.3.2.1
  // list gives code 0.
  struct Case {
    const char* status;
    int code;
    std::string text;
  } cases[] = {
      {R"({"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.300", "text": "Tray 2"}]})", 3, "Off line"},
      {R"({"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.1622"}]})", 5, load_string(1679)},
      {R"({"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.999"}, {"kind": 36, "oid": "N.0.23.2.301"}]})", 106,
       load_string(1678)},
      {R"({"N.0.3.2.1": ["Door open"]})", 106, "Door open"},
      {R"({"N.0.3.2.52": 1})", 0, ""},
  };
  for (const auto& c : cases) {
    change(std::string(R"({"status": )") + c.status + "}");
    const auto list = printer.ReadStatusList();
    EXPECT_EQ(printer.ReadStateCode(), c.code) << c.status;
    // Code 0 also marks the case whose list must be empty; front() may be called only on a list
    // that has entries.
    if (c.code) {
      ASSERT_FALSE(list.empty());
      EXPECT_EQ(list.front().text, c.text) << c.status;
    } else {
      EXPECT_TRUE(list.empty());
    }
  }
  change(R"({"status": {"N.0.3.2.1": [{"kind": 36, "oid": "N.0.23.2.300", "text": "Tray 2", "time": 9, "number1": 4}]}})");
  const auto list = printer.ReadStatusList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].parsed, 2);
  EXPECT_EQ(list[0].time, 9u);
  EXPECT_EQ(list[0].number1, 4u);
  // A failed read is reported as one entry with its own code, so a caller can tell it from a
  // printer with nothing to report.
  ndpsworld::inject_fault("DPPReadStatus", -1);
  const auto failed = printer.ReadStatusList();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].code, kStateUnreadable);
  EXPECT_EQ(failed[0].text, load_string(1677));
  // Without this, a missing string resource could make both sides of the comparison above empty
  // and equal.
  EXPECT_FALSE(failed[0].text.empty());
}

TEST_F(ReadersTest, PauseAndSpoolingStates) {
  // Three identifiers count as paused: D.30.4, N.1.0.3 and N.1.0.4. Spooling is off only when
  // N.0.3.0.244 is present and 0; the third case leaves it out and expects false.
  struct Case {
    const char* status;
    bool paused, spooling_off;
  } cases[] = {
      {R"({"N.0.3.2.52": {"kind": 36, "oid": "D.30.4"}, "N.0.3.0.244": 1})", true, false},
      {R"({"N.0.3.2.52": {"kind": 36, "oid": "N.1.0.3"}, "N.0.3.0.244": 0})", true, true},
      {R"({"N.0.3.2.52": {"kind": 36, "oid": "N.1.0.4"}})", true, false},
      {R"({"N.0.3.2.52": {"kind": 36, "oid": "D.30.1"}, "N.0.3.0.244": 0})", false, true},
  };
  for (const auto& c : cases) {
    change(std::string(R"({"status": )") + c.status + "}");
    bool paused = false, off = false;
    printer.ReadPauseAndSpooling(paused, off);
    EXPECT_EQ(paused, c.paused) << c.status;
    EXPECT_EQ(off, c.spooling_off) << c.status;
  }
  ndpsworld::inject_fault("DPPReadStatus", -1);
  // Both start as true, so the false results prove that a failed read clears the outputs instead
  // of leaving them alone.
  bool paused = true, off = true;
  printer.ReadPauseAndSpooling(paused, off);
  EXPECT_FALSE(paused);
  EXPECT_FALSE(off);
}

TEST_F(ReadersTest, PrinterInformationGivesTheExtraActions) {
  bool extra = false;
  ASSERT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT1 ON PS-DESK", extra), 0);
  EXPECT_TRUE(extra);
  EXPECT_EQ(printer.agent_name(), "PA-DESK");
  change(R"({"info": {"name": "PA-2", "flags": 1}})");
  extra = false;
  ASSERT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT1 ON PS-DESK", extra), 0);
  EXPECT_FALSE(extra);
  // The client's error code must come back unchanged.
  ndpsworld::inject_fault("DPPReadPrinterInfo", -7);
  EXPECT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT1 ON PS-DESK", extra), -7);
}

TEST_F(ReadersTest, PrinterInformationFindsThePrinterObjectAndShowsTheServerNames) {
  // The boxes recorded, not shown.
  struct Recorded {
    Recorded() {
      platform::ui::messages().clear();
      platform::ui::messages().set_recording(true);
    }
    // Runs even when a failed ASSERT leaves the test early, so recording never carries over into
    // later tests.
    ~Recorded() {
      platform::ui::messages().set_recording(false);
      platform::ui::messages().clear();
    }
  } recorded;
  bool extra = false;
  // The printer object is the one of the page's text, in any case.
  ASSERT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT2 ON PS-DESK", extra), 0);
  EXPECT_EQ(printer.printer_description(), "Front desk, LPT2");
  // The fixture's server object holds a text of another kind: no box.
  EXPECT_TRUE(platform::ui::messages().log().empty());

  // Of the four server objects only two qualify: the text must sit under N.0.0.0.12 and be of kind
  // 6. The plain string and the N.0.0.0.99 entry give no box.
  change(R"({"objects": {
      "N.0.3": [{"N.0.3.2.35": {"kind": 56, "text": "Vextral Brelloc12 Port:LPT1 on PS-DESK"}, "N.0.3.0.3": "Front desk, LPT1"}],
      "N.0.0": [{"N.0.0.0.12": {"kind": 6, "text": "FS1"}}, {"N.0.0.0.12": "plain text"},
                {"N.0.0.0.12": {"kind": 6, "text": "FS2"}}, {"N.0.0.0.99": {"kind": 6, "text": "other"}}]}})");
  ASSERT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT1 ON PS-DESK", extra), 0);
  EXPECT_EQ(printer.printer_description(), "Front desk, LPT1");
  std::vector<std::pair<std::string, std::string>> boxes;
  for (const auto& m : platform::ui::messages().log()) boxes.emplace_back(m.text, m.caption);
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{{"FS1", "Server Name"}, {"FS2", "Server Name"}}));

  // A text that names no printer object keeps the description found before;
  // scans that fail show nothing and leave it, and the record is still read.
  platform::ui::messages().clear();
  ASSERT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:COM ON PS-DESK", extra), 0);
  EXPECT_EQ(printer.printer_description(), "Front desk, LPT1");
  // The call above found the servers again, so its boxes must go before an empty log can mean
  // anything.
  platform::ui::messages().clear();
  ndpsworld::inject_fault("DPPEnumerateObjects", -9, 2);
  EXPECT_EQ(printer.ReadPrinterInformation("VEXTRAL BRELLOC12 PORT:LPT2 ON PS-DESK", extra), 0);
  EXPECT_EQ(printer.printer_description(), "Front desk, LPT1");
  EXPECT_TRUE(platform::ui::messages().log().empty());
  EXPECT_EQ(printer.agent_name(), "PA-DESK");
  // Each scan by its class, the printer's first.
  std::vector<std::string> scans;
  for (const auto& l : ndpsworld::call_log())
    if (l.rfind("DPPEnumerateObjects(", 0) == 0) scans.push_back(l);
  // Keeps size() - 2 from wrapping around. The log also holds the scans of earlier calls, so only
  // the last two are examined.
  ASSERT_GE(scans.size(), 2u);
  // The closing parenthesis in the search ties the match to the end of the identifier; without it
  // class N.0.34 would match as well.
  EXPECT_NE(scans[scans.size() - 2].find("2.16.840.1.113719.1.4.0.3)"), std::string::npos) << scans[scans.size() - 2];
  EXPECT_NE(scans.back().find("2.16.840.1.113719.1.4.0.0)"), std::string::npos) << scans.back();
}

TEST_F(ReadersTest, ObjectListsByUnitIndexAndCapacity) {
  const auto b = printer.ReadObjectList(ObjectList::B);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].unit, 1);
  EXPECT_EQ(b[1].index, 1);
  EXPECT_EQ(b[1].text[5], "LPT2");
  EXPECT_EQ(b[2].unit, 2);
  const auto a = printer.ReadObjectList(ObjectList::A);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].text[1], "NetWare");
  std::string six;
  // Builds seven objects, P0 to P6, two more than the list takes.
  for (int i = 0; i < 7; ++i) six += std::string(i ? "," : "") + R"({"N.0.28.1.15.1.1": 0, "N.0.28.1.15.1.5": "P)" + std::to_string(i) + "\"}";
  change(R"({"objects": {"N.0.28": [)" + six + "]}}");
  EXPECT_EQ(printer.ReadObjectList(ObjectList::B).size(), 5u);  // room for five
}

TEST_F(ReadersTest, OperationsSendTheirIdentifiers) {
  for (auto op : {Operation::Pause, Operation::Resume, Operation::DisableSpooling, Operation::EnableSpooling})
    EXPECT_EQ(printer.SendPrinterOperation(op), 0);
  const std::string n = "2.16.840.1.113719.1.4.";
  // The final arc does not follow the order of sending: pause is 2, resume 3, disable spooling 0
  // and enable spooling 1. Comparing the whole list also shows that each operation was sent once.
  EXPECT_EQ(ndpsworld::operations(kPrinter),
            (std::vector<std::string>{n + "1.4.2", n + "1.4.3", n + "1.4.0", n + "1.4.1"}));
}
