// The AppleTalk sheet against simulated print servers, and the zone list
// parser on hostile buffers.
#include <QComboBox>

#include "kestrad_records.h"

#include "../src/atk_sheet.h"
#include "../src/zone_list.h"
#include "service_sim.h"
#include "palvor_fixture.h"

namespace {

using namespace palvor_test;
using palvor::parse_zone_list;
using Bytes = std::vector<uint8_t>;

// The record the failure test has the store refuse, first on writes and then on reads.
constexpr uint16_t kRecApplePorts = 0x0d02;

// Builds the input for parse_zone_list: total size in bytes 0 to 3, name count in bytes 4 to 7,
// both low byte first, then each name with a closing zero. The count is written as given and need
// not match the names. zone_buffer(1, {"North", "South"}) is 8 + 6 + 6 = 20 bytes long and starts
// 14 00 00 00 01 00 00 00.
Bytes zone_buffer(uint32_t count, const std::vector<std::string>& names) {
  Bytes b(8, 0);
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(count >> (8 * i));
  for (const auto& n : names) {
    b.insert(b.end(), n.begin(), n.end());
    b.push_back(0);
  }
  // The size can be filled in only now, as it covers the names appended above.
  const uint32_t size = static_cast<uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
  return b;
}

// Each row pairs a buffer with the names that must come back. The list ends at whichever comes
// first: the count, the readable size, or a name that is too long or has no closing zero.
TEST(ZoneList, NamesAreReadWithinTheBufferAndTheCount) {
  // Thirty-two characters is the longest name accepted; the row with one more "z" shows that 33
  // end the list, so the "B" behind it is lost too.
  const std::string longest(32, 'z');
  struct Case {
    const char* what;
    Bytes buffer;
    // May be smaller than the buffer, which cuts it short; a larger value is capped at the
    // buffer's length when the copy is made.
    size_t size;  // bytes the parser may read
    std::vector<std::string> zones;
  };
  const Bytes two = zone_buffer(2, {"North", "South"});
  const Bytes lying = zone_buffer(1000, {"North", "South"});
  Bytes unterminated = zone_buffer(2, {"North", "South"});
  // Leaves 19 bytes while the header still says 20, so "South" runs to the end without a zero and
  // must be dropped.
  unterminated.pop_back();
  // The sums in the size column are header plus names with their zeros: 8 + 33 for the longest
  // name, 8 + 2 + 34 + 2 for "A", 33 letters and "B". A size of 10 leaves just "No" of "North",
  // and 7 does not even cover the header.
  const std::vector<Case> cases = {
      {"two zones", two, two.size(), {"North", "South"}},
      {"count below the names", zone_buffer(1, {"North", "South"}), two.size(), {"North"}},
      {"count above the names", lying, lying.size(), {"North", "South"}},
      {"last name without its zero", unterminated, unterminated.size(), {"North"}},
      {"size ends inside a name", two, 10, {}},
      {"header only", zone_buffer(3, {}), 8, {}},
      {"shorter than the header", two, 7, {}},
      {"longest name", zone_buffer(1, {longest}), 8 + 33, {longest}},
      {"too long a name ends the list",
       zone_buffer(3, {"A", longest + "z", "B"}), 8 + 2 + 34 + 2, {"A"}},
      {"empty names are skipped", zone_buffer(3, {"", "A", ""}), 8 + 4, {"A"}},
  };
  for (const Case& c : cases) {
    // A copy of exactly the readable size on the heap: a read past it is caught.
    Bytes exact(c.buffer.begin(), c.buffer.begin() + std::min(c.size, c.buffer.size()));
    EXPECT_EQ(parse_zone_list(exact.data(), exact.size()), c.zones) << c.what;
  }
  // A null pointer gives an empty list even when the size claims 100 bytes.
  EXPECT_TRUE(parse_zone_list(nullptr, 100).empty());
}

// Each test takes a print server name of its own, opens the sheet through Palvor, works it from a
// handler and then reads the record back through the library.
class AtkTest : public PalvorTest {
 protected:
  // A three-port print server (model code 8).
  DeviceRef start(const std::string& name, const std::string& family, int type) {
    add(name, family, 8);
    discover();
    // The handler stays in force for the whole test and answers OK, so a test need not announce
    // the reset dialog; the counter shows whether and how often it came up.
    ui::driver().Always(palvor::kResetDialog, [this](ui::ModalWindow& w) {
      ++resets_shown;
      w.EndDialog(ui::IDOK);
    });
    return make_ref(name, "", type);
  }
  // Reads the record back through the library. The size field must be set before the call.
  // DM_ERR_NOT_CONFIGURED is accepted as well as 0, so the caller may get a structure for a device
  // that has no record yet.
  static DMApplePsConfig atk(const std::string& name) {
    DMApplePsConfig c{};
    c.size = sizeof c;
    const int rc = DMGetApplePSConfig(name.c_str(), 0, &c);
    EXPECT_TRUE(rc == 0 || rc == DM_ERR_NOT_CONFIGURED) << rc;
    return c;
  }
  static std::vector<std::string> titles(const ui::PropertySheet& s) {
    std::vector<std::string> t;
    for (int i = 0; i < s.GetPageCount(); ++i) t.push_back(s.GetPageTitle(s.GetPage(i)));
    return t;
  }
  // Counts the dialogs shown, whereas the model's resets() counts the resets that reached the
  // simulated device; the tests check both.
  int resets_shown = 0;
};

// Edits the zone and the first port in one session, then checks that the edits, and the second
// port that was not visited, are in the record after OK.
TEST_F(AtkTest, ZoneAndPortsAreEditedInPlaceAndWrittenWhole) {
  DeviceRef r = start("PR000701", "dunmar", DM_MODEL_DUNMAR_3PORT);
  auto& m = model("PR000701");
  // Deliberately out of order: the combo box must list them sorted.
  m.services().zones = {"Sales", "Engineering", "Lab"};
  DMApplePsConfig before = atk("PR000701");
  // Starts from group 1 so that the 4 found at the end can come only from the choice made in the
  // sheet.
  before.port[0].fontGroup = 1;
  ASSERT_EQ(DMConfigApplePS("PR000701", 0, &before), 0);
  // The second port is compared at the end, so the device must have at least two. The cast hands
  // the macro a plain value rather than a reference to the structure's field.
  ASSERT_GE(uint32_t(before.count), 2u);
  // Set up before Palvor is called, because the sheet is modal and the handler runs inside that
  // call.
  ui::driver().Expect(palvor::kAtkSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    EXPECT_EQ(titles(s).front(), "Device");
    // One zone page plus one page per port, with at most three ports: a count of 2 gives 3 pages,
    // a count of 3 or more gives 4.
    EXPECT_EQ(s.GetPageCount(), 1 + int(std::min<uint32_t>(uint32_t(before.count), 3)));
    auto& zone = *s.GetActivePage();
    QWidget* combo = zone.GetDlgItem(1155);
    std::vector<std::string> zones;
    for (int i = 0; i < ui::GetCount(combo); ++i) zones.push_back(ui::GetItemText(combo, i));
    EXPECT_EQ(zones, (std::vector<std::string>{"Engineering", "Lab", "Sales"}));
    qobject_cast<QComboBox*>(combo)->setEditText("Lab");
    shoot(s, "palvor-appletalk-zone");

    s.SetActivePage(1);
    auto& port = *s.GetActivePage();
    port.CheckDlgButton(1165, 1);
    // The click runs the page's own handling of the box but may also toggle it off again; the
    // second click, made only in that case, leaves it ticked.
    port.ClickDlgItem(1165);
    if (!port.IsDlgButtonChecked(1165)) port.ClickDlgItem(1165);
    port.SetDlgItemText(1200, "Laser");
    port.SetDlgItemText(1201, "LaserWriter");
    QWidget* fonts = port.GetDlgItem(1202);
    // Chosen by its text; the record must then hold font group 4.
    ui::SetCurSel(fonts, ui::FindStringExact(fonts, "Standard 35"));
    shoot(s, "palvor-appletalk-port");
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_APPLETALK, nullptr, nullptr);
  const DMApplePsConfig after = atk("PR000701");
  EXPECT_EQ(std::string(after.szZone), "Lab");
  EXPECT_EQ(uint32_t(after.port[0].on), 1u);
  EXPECT_EQ(std::string(after.port[0].szChooserName), "Laser");
  EXPECT_EQ(std::string(after.port[0].szPrinterType), "LaserWriter");
  EXPECT_EQ(uint32_t(after.port[0].fontGroup), 4u);
  // The port never shown keeps what was read.
  EXPECT_EQ(std::string(after.port[1].szChooserName), std::string(before.port[1].szChooserName));
  // Two pages were changed, yet the device is reset once and the dialog shown once.
  EXPECT_EQ(m.resets(), 1u);
  EXPECT_EQ(resets_shown, 1);
}

// The names are checked when a port page is left, so SetActivePage returns false and the same page
// stays open for the next edit.
TEST_F(AtkTest, AnEnabledPortNeedsAChooserNameOfItsOwn) {
  DeviceRef r = start("PR000702", "dunmar", DM_MODEL_DUNMAR_3PORT);
  ui::driver().Expect(palvor::kAtkSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    ASSERT_GE(s.GetPageCount(), 3);
    s.SetActivePage(1);
    auto& first = *s.GetActivePage();
    first.CheckDlgButton(1165, 1);
    first.SetDlgItemText(1200, "");
    EXPECT_FALSE(s.SetActivePage(2));  // 61479
    first.SetDlgItemText(1200, "Laser");
    EXPECT_TRUE(s.SetActivePage(2));
    auto& second = *s.GetActivePage();
    second.CheckDlgButton(1165, 1);
    second.SetDlgItemText(1200, "Laser");
    EXPECT_FALSE(s.SetActivePage(0));  // 61454: same name, case and all
    // Names are compared with letter case, so "laser" is accepted beside "Laser".
    second.SetDlgItemText(1200, "laser");
    EXPECT_TRUE(s.SetActivePage(0));
    // A disabled port may repeat an enabled port's name.
    s.SetActivePage(2);
    second.SetDlgItemText(1200, "Laser");
    second.CheckDlgButton(1165, 0);
    EXPECT_TRUE(s.SetActivePage(0));
    s.PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_APPLETALK, nullptr, nullptr);
  // One message for the empty name, then one for the repeated name; the accepted page changes and
  // the final OK add none.
  EXPECT_EQ(shown_ids(), (std::vector<int>{61479, 61454}));
  const DMApplePsConfig after = atk("PR000702");
  EXPECT_EQ(std::string(after.port[0].szChooserName), "Laser");
  // The disabled port's name is still written, not blanked.
  EXPECT_EQ(std::string(after.port[1].szChooserName), "Laser");
  EXPECT_EQ(uint32_t(after.port[1].on), 0u);
}

// The font list depends on the group stored for that port: with 5 it has a single entry, with 2 it
// has five entries and the stored one selected.
TEST_F(AtkTest, FontGroupFiveIsOfferedAloneAndTheOthersAsAList) {
  DeviceRef r = start("PR000703", "dunmar", DM_MODEL_DUNMAR_3PORT);
  DMApplePsConfig c = atk("PR000703");
  c.port[0].fontGroup = 5;
  c.port[1].fontGroup = 2;
  ASSERT_EQ(DMConfigApplePS("PR000703", 0, &c), 0);
  ui::driver().Expect(palvor::kAtkSheetCaption, [&](ui::ModalWindow& w) {
    auto& s = w.as<ui::PropertySheet>();
    s.SetActivePage(1);
    QWidget* fonts = s.GetActivePage()->GetDlgItem(1202);
    EXPECT_EQ(ui::GetCount(fonts), 1);
    EXPECT_EQ(ui::GetItemText(fonts, 0), "Automatically set by printer");
    s.SetActivePage(2);
    fonts = s.GetActivePage()->GetDlgItem(1202);
    EXPECT_EQ(ui::GetCount(fonts), 5);
    EXPECT_EQ(ui::GetItemText(fonts, ui::GetCurSel(fonts)), "IBM 39");
    // Gives Cancel something to discard; without an edit the checks below would prove nothing.
    s.GetActivePage()->SetDlgItemText(1200, "Changed");
    s.PressButton(ui::PSBTN_CANCEL);
  });
  Palvor(&r, PALVOR_APPLETALK, nullptr, nullptr);
  // Cancel writes nothing and resets nothing.
  const DMApplePsConfig after = atk("PR000703");
  EXPECT_EQ(uint32_t(after.port[1].fontGroup), 2u);
  EXPECT_NE(std::string(after.port[1].szChooserName), "Changed");
  EXPECT_EQ(model("PR000703").resets(), 0u);
}

TEST_F(AtkTest, ReadAndWriteFailuresAreReported) {
  DeviceRef r = start("PR000704", "dunmar", DM_MODEL_DUNMAR_3PORT);
  auto& m = model("PR000704");
  // Only writes are refused here, so the sheet can still read the record and open; the failure
  // comes at OK.
  m.store().refuse(0x50, kRecApplePorts, 2, mgmt::RecordStore::kWrite);
  ui::driver().Expect(palvor::kAtkSheetCaption, [&](ui::ModalWindow& w) {
    w.as<ui::PropertySheet>().PressButton(ui::PSBTN_OK);
  });
  Palvor(&r, PALVOR_APPLETALK, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61617});
  // A failed write must stop before the reset: neither the device nor the dialog may see one.
  EXPECT_EQ(m.resets(), 0u);
  EXPECT_EQ(resets_shown, 0);

  // The write failure's message is dropped so that the next check sees the read failure's alone.
  ui::messages().clear();
  m.store().refuse(0x50, kRecApplePorts, 2, mgmt::RecordStore::kRead);
  Palvor(&r, PALVOR_APPLETALK, nullptr, nullptr);
  EXPECT_EQ(shown_ids(), std::vector<int>{61614});
  // Still 1 from the first half: when the record cannot be read, the sheet is not opened at all.
  EXPECT_EQ(opened(palvor::kAtkSheetCaption), 1);
}

}  // namespace
