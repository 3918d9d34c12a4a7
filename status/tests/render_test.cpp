// The categories and their lines, rendered from snapshots built by hand:
// the code-to-text tables, the conditions of the category list, the edge
// cases of the lines, and a hostile device's counts and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/winver.h"
#include "render.h"
#include "resources.h"
#include "snapshot.h"
#include "text_tables.h"

namespace {

using namespace hemvik;

// A snapshot of a print server whose base reads succeeded.
std::unique_ptr<CStatusSnapshot> answering() {
  // Starts from a default snapshot, in which results count as not read. A result of 0 marks its
  // record as read, so a test sets the result along with the fields it wants shown.
  auto s = std::make_unique<CStatusSnapshot>();
  s->deviceId = "PR000301";
  s->statusResult = 0;
  s->status.modelType = 512;
  s->status.networkType = 2;
  // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit, so a mixed-up or missing unit shows
  // in the uptime line.
  s->status.upTime = 90061;
  s->servicesResult = 0;
  s->psModeResult = s->rpModeResult = 0;
  // Mode 3 means that neither NetWare role is configured; tests of those categories set the modes
  // themselves.
  s->psMode = s->rpMode = 3;
  s->portsResult = 0;
  s->ports.count = 1;
  // Port type 2 is rendered as Parallel Port 1. The records of queues, printers and port states
  // refer to a port by this type.
  s->ports.portType[0] = 2;
  return s;
}

struct Found {
  const StatusNode* node = nullptr;
};

// Searches depth first, the node itself before its children, for the exact text, and gives the
// first match. The pointer belongs to the tree, so the caller must keep the root alive while using
// it.
const StatusNode* find(const StatusNode& n, const std::string& text) {
  if (n.text == text) return &n;
  for (const auto& c : n.children)
    if (const StatusNode* f = find(*c, text)) return f;
  return nullptr;
}

// Renders the category anew on every call, so changes to the snapshot count at once. A category
// that does not render also gives false, the same answer as a missing line.
bool has(unsigned bit, const CStatusSnapshot& s, const std::string& text) {
  auto root = RenderCategory(bit, s);
  return root && find(*root, text);
}

// The node itself counts too, so a root without children gives 1.
size_t count_lines(const StatusNode& n) {
  size_t c = 1;
  for (const auto& k : n.children) c += count_lines(*k);
  return c;
}
// Measures the text of the node and of everything below it in bytes, without tabs or line ends.
size_t longest(const StatusNode& n) {
  size_t l = n.text.size();
  for (const auto& k : n.children) l = std::max(l, longest(*k));
  return l;
}

TEST(TextTables, CodesGiveTheirTextsAndTheFallbacks) {
  struct Row {
    TableId table;
    // Unsigned, so the results -1 and -2 are looked up as 0xFFFFFFFF and 0xFFFFFFFE.
    uint32_t code;
    const char* text;  // nullptr: no line
  };
  // Some rows pair a code that has a text with a neighbour that has none, such as 29 and 30 of
  // kAttachingCode, so a table shifted by one entry fails.
  const Row rows[] = {
      {kModel, 0, "Type: Unknown"},
      {kModel, 8192, "Type: Peskel 3-Port Print Server"},
      {kModel, 2048, nullptr},
      {kServerState, 6, "Status: Error"},
      {kServerState, 7, nullptr},
      {kTcpipState, 0, "Status: Running"},
      {kTcpipState, 6, "Status: DHCP lease lost"},
      {kTcpipState, uint32_t(-1), "Status: Unknown"},
      {kTcpipError, 0x3002, "TCP/IP Error: Duplicate IP address"},
      {kAttachingCode, 8, "Attaching Code: Password ???"},
      {kAttachingCode, 29, "Attaching Code: DS Target Server Connection."},
      {kAttachingCode, 30, nullptr},
      {kPortState, 8, "Port Status: Fatal Error"},
      {kPrinterState, 16, "Printer Status: Online"},
      {kPrinterState, 64, "Printer Status: No Printer Connection"},
      {kCommunityAccess, 2, "Access: Read Only"},
      {kResult, 13, "Not configured"},
      {kResult, 0xFFFF, "Error: Operation Not Supported"},
      {kResult, uint32_t(-2), "Requested Function Not Implemented"},
      {kResult, uint32_t(-1), "Error: Unknown Error"},
      {kBaudRate, 3, nullptr},
      {kBaudRate, 12, "Baud Rate: 57600"},
      {kParity, 3, "Parity: Even"},
      {kHandshake, 4, "Handshake: None"},
      {kDataBits, 2, "Data Bits: 8"},
      {kStopBits, 1, "Stop Bits: 1"},
      {kActiveService, 1, "Active Service: None"},
      {kActiveService, 6, "Active Service: Bidirectional Driver"},
      {kAddressMethod, 0x80000000, "IP Address Resolution: DHCP"},
      {kPortSpeed, 5, "Port Speed: Ultra"},
      {kAppleTalkState, 6, "Attaching Code: Fatal Error"},
      {kFontGroup, 5, "Font Group: Automatic"},
      {kFrameType, 5, "Frame Type:Token Ring SNAP"},
      {kFrameType, 7, "Frame Type: Auto-sense"},
  };
  for (const Row& r : rows) {
    // The answer is optional: empty means that the table has no text for this code, and the
    // renderer then leaves the line out or takes the fallback.
    const auto id = CStatusTextTables::Lookup(r.table, r.code);
    if (!r.text) {
      EXPECT_FALSE(id) << r.table << " " << r.code;
      continue;
    }
    // ASSERT rather than EXPECT, because the next line dereferences the ID.
    ASSERT_TRUE(id) << r.table << " " << r.code;
    EXPECT_EQ(text(*id), r.text);
  }
  const std::pair<TableId, const char*> fallbacks[] = {
      {kTcpipState, "Status: Unknown"},        {kPortState, "Port Status: Unknown"},
      {kPrinterState, "Printer Status: Invalid Signals Received"},
      {kResult, "Error: Unknown Error"},       {kActiveService, "Active Service: Unknown"},
      {kAppleTalkState, "Attaching Code: Unknown"}, {kFrameType, "Frame Type: Unknown"}};
  for (const auto& [t, s] : fallbacks) EXPECT_EQ(text(CStatusTextTables::Fallback(t)), s);
  // 0 stands for no fallback text. A model code missing from the table therefore gives no line at
  // all, unlike an unknown port state.
  EXPECT_EQ(CStatusTextTables::Fallback(kModel), 0);
  // A bit that belongs to no category gives a null root, so callers must check it before use.
  EXPECT_EQ(RenderCategory(0x80000, CStatusSnapshot()), nullptr);
}

TEST(Categories, ListFollowsServicesModesAndCapabilities) {
  auto s = answering();
  s->services.services = 0x40 | 0x10;
  s->caps[kCapEventlog] = 1;
  // Comparing vectors also fixes the order, which is the order of the entries in the window's
  // list.
  EXPECT_EQ(BuildCategoryList(*s),
            (std::vector<unsigned>{kCatGeneral, kCatNetwork, kCatPorts, kCatPrinters, kCatNdsPs, kCatMsNet,
                                   kCatTcpip, kCatTcpipPrinting, kCatSnmp, kCatIpx, kCatAlerts,
                                   kCatEnvironment}));
  // Both NetWare modes "none": one print server category saying so.
  EXPECT_TRUE(has(kCatNdsPs, *s, "Not configured"));

  // Print server mode 1 is bindery and remote printer mode 2 is directory, so the two roles must
  // each bring their own category. Swapping the modes would give the other pair.
  s->psMode = 1;
  s->rpMode = 2;
  s->services.services = 0x1 | 0x8;
  // Drops the event log capability set above, so that the second list follows from the remote boot
  // capability alone.
  s->caps.clear();
  s->caps[kCapRemoteBoot] = 1;
  s->tasksResult = 0;
  s->status.modelType = 8;
  EXPECT_EQ(BuildCategoryList(*s),
            (std::vector<unsigned>{kCatGeneral, kCatNetwork, kCatPorts, kCatNdsRp, kCatBinderyPs, kCatIpx,
                                   kCatTrelsa, kCatRemoteBoot, kCatTasks, kCatAlerts, kCatEnvironment}));

  // Without the print services no service category at all.
  s->servicesResult = 16;
  // The service bits and modes are still set from before. The failed result must win over them,
  // and the ports category goes too, while remote boot and tasks stay because they do not hang on
  // this read.
  EXPECT_EQ(BuildCategoryList(*s), (std::vector<unsigned>{kCatGeneral, kCatNetwork, kCatRemoteBoot,
                                                          kCatTasks, kCatAlerts, kCatEnvironment}));
}

TEST(Lines, EdgeCasesOfTheCategories) {
  auto s = answering();
  // General: uptime without seconds; model 2048 has no line.
  EXPECT_TRUE(has(kCatGeneral, *s, "Uptime: 1 Days 1 Hours 1 Minutes"));
  s->status.modelType = 2048;
  auto g = RenderCategory(kCatGeneral, *s);
  // An unlisted model must lose its whole line, not leave an empty "Type:" behind. The first
  // section is the one that holds the line.
  for (const auto& c : g->children[0]->children) EXPECT_NE(c->text.rfind("Type:", 0), 0u) << c->text;

  // Network: an unknown network type, and the statistics that were not read.
  s->status.networkType = 0;
  auto n = RenderCategory(kCatNetwork, *s);
  // ASSERT stops the test here if the line is missing, since the next check reads through the
  // pointer.
  ASSERT_TRUE(find(*n, "Network Type: Unknown"));
  EXPECT_EQ(find(*n, "Network Type: Unknown")->image, Image::Error);
  EXPECT_TRUE(find(*n, "Error: Unknown Error"));

  // Port states: unknown codes and a combination of printer state bits.
  s->portStatusResult = 0;
  s->portStatus.count = 1;
  s->portStatus.entry[0].portType = 2;
  // The table lists single states such as 16 and 64. The value 3 sets two bits at once, matches no
  // entry and so gets the fallback text with the error image.
  s->portStatus.entry[0].printerStatus = 3;
  s->portStatus.entry[0].activeService = 9;
  auto p = RenderCategory(kCatPorts, *s);
  ASSERT_TRUE(find(*p, "Printer Status: Invalid Signals Received"));
  EXPECT_EQ(find(*p, "Printer Status: Invalid Signals Received")->image, Image::Error);
  EXPECT_TRUE(find(*p, "Active Service: Unknown"));
  // One result for each of the three reads behind TCP/IP printing; all must be 0 for the port
  // lines to be rendered.
  s->tcpipResult = {0, 0, 0};
  s->tcpip1.count = 1;
  s->tcpip1.entry[0].portType = 2;
  s->tcpip1.entry[0].portState = 42;
  EXPECT_TRUE(has(kCatTcpipPrinting, *s, "Port Status: Unknown"));

  // Serial ports never appear under Printer Information.
  s->printer0Result = 0;
  s->printer0.count = 2;
  // Type 1 is the serial port and is skipped; type 3 is the second parallel port.
  s->printer0.entry[0].portType = 1;
  s->printer0.entry[1].portType = 3;
  auto pr = RenderCategory(kCatPrinters, *s);
  ASSERT_EQ(pr->children.size(), 1u);
  // The number in the title comes from the port type. Counting the printers shown would have given
  // 1.
  EXPECT_EQ(pr->children[0]->text, "Printer on Parallel Port 2");

  // A zero job count: the average is the byte count.
  s->psMode = 2;
  s->rpMode = 3;
  s->services.services = 0x2;
  // The slots follow the record numbers: 0, 2 and 3 belong to nds0, nds2 and nds3. Slot 1 stays
  // unread and must not disturb the others.
  s->ndsResult = {0, kNotRead, 0, 0};
  s->nds3.count = 1;
  s->nds3.entry[0].portType = 2;
  // The job count is left at 0, so a plain division would be 777 / 0. The renderer has to avoid it
  // and shows the 777 bytes themselves.
  s->nds3.entry[0].totalBytes = 777;
  EXPECT_TRUE(has(kCatNdsPs, *s, "Average Job Size: 777"));

  // SMB burst switches at 1441 bytes.
  s->smbBurstResult = 0;
  s->smbBurst.packetSize = 1440;
  EXPECT_TRUE(has(kCatMsNet, *s, "SMB Burst: Disabled"));
  s->smbBurst.packetSize = 1441;
  EXPECT_TRUE(has(kCatMsNet, *s, "SMB Burst: Enabled"));

  // WINS servers, numbered from 1, as many as the record counts.
  s->winsResult = 0;
  s->wins.mode = 2;
  s->wins.count = 2;
  const uint8_t servers[2][4] = {{10, 0, 0, 2}, {192, 168, 1, 254}};
  // Copies 2 * 4 = 8 bytes, the first two entries of the server array; the count set above says
  // how many of them are valid.
  std::memcpy(s->wins.server, servers, sizeof servers);
  auto tcp = RenderCategory(kCatTcpip, *s);
  const StatusNode* wins = find(*tcp, "WINS");
  ASSERT_TRUE(wins);
  // The resolution method comes first and each counted server adds one line: 1 + 2 = 3.
  ASSERT_EQ(wins->children.size(), 3u);
  EXPECT_EQ(wins->children[0]->text, "Resolution Method:  DHCP");
  EXPECT_EQ(wins->children[1]->text, "Server 1:  10.0.0.2");
  EXPECT_EQ(wins->children[2]->text, "Server 2:  192.168.1.254");
}

TEST(Lines, OperatingSystemIsTheConfiguredWindowsVersion) {
  const std::pair<platform::WinVer, const char*> rows[] = {
      {platform::WinVer::Win95, "Operating System: Windows 95"},
      {platform::WinVer::Win98, "Operating System: Windows 98"},
      {platform::WinVer::WinME, "Operating System: Windows ME"},
      {platform::WinVer::NT40, "Operating System: Windows NT"},
      {platform::WinVer::Win32s, "Operating System: Win32s on Windows 3.1"},
  };
  for (const auto& [v, line] : rows) {
    // Declared inside the loop so that it lives for one round and each row is rendered under its
    // own version.
    platform::ScopedWinVer version(v);
    // A default snapshot is enough, since these lines describe the workstation and not the device.
    CStatusSnapshot s;
    EXPECT_TRUE(has(kCatEnvironment, s, line)) << line;
  }
  platform::ScopedWinVer nt4(platform::WinVer::NT40);
  CStatusSnapshot s;
  // Version and build are lines of their own, derived from the same configured version as the
  // name.
  EXPECT_TRUE(has(kCatEnvironment, s, "Version Number: 4.0"));
  EXPECT_TRUE(has(kCatEnvironment, s, "Build Number: 1381"));
}

TEST(Lines, LibraryVersionsComeFromTheLibrariesThemselves) {
  CStatusSnapshot s;
  auto root = RenderCategory(kCatEnvironment, s);
  // Hemvik is this code; no library of the suite's name Gorlan is loaded,
  // so it shows Unknown rather than another module's version.
  EXPECT_TRUE(find(*root, "HEMVIK.dll Version: 1.0.0.0"));
  ASSERT_TRUE(find(*root, "GORLAN.dll Version: Unknown"));
  EXPECT_EQ(find(*root, "GORLAN.dll Version: Unknown")->image, Image::Error);
  // An empty answer for a module that is not loaded is what the renderer turns into Unknown.
  EXPECT_FALSE(loaded_library_version("Nolvik"));

  // The NetWare client's libraries: listed in direct binding, a note through
  // the helper, nothing without a client.
  s.clientBinding = 2;
  // Must stay in a variable: the pointer found below leads into this tree and would dangle once it
  // was destroyed.
  auto direct = RenderCategory(kCatEnvironment, s);
  const StatusNode* others = find(*direct, "Other Vendors DLL's");
  ASSERT_TRUE(others);
  // All six libraries are listed even if none is loaded; a missing one shows Unknown in its place.
  ASSERT_EQ(others->children.size(), 6u);
  EXPECT_EQ(others->children[0]->text, "CLNWIN32.dll Version: Unknown");
  s.clientBinding = 1;
  EXPECT_TRUE(has(kCatEnvironment, s, "No version information available"));
  s.clientBinding = 0;
  // The heading remains and only its lines go. The temporary tree lives until the end of the full
  // expression, so the found pointer is still valid for the check.
  EXPECT_TRUE(find(*RenderCategory(kCatEnvironment, s), "Other Vendors DLL's")->children.empty());
}

TEST(Lines, SecretsShowOnlyAsSetOrNotSet) {
  auto s = answering();
  s->keysResult = 0;
  // The snapshot carries a flag per key and not the key itself, so the rendering has no password
  // text it could show. The first flag drives the printer password line.
  s->keySet = {true, false, false};
  EXPECT_TRUE(has(kCatPorts, *s, "Printer Password: Enabled"));
  s->keySet = {false, false, false};
  EXPECT_TRUE(has(kCatPorts, *s, "Printer Password: Disabled"));
  s->keysResult = 1;  // no access keys on this model
  // A failed read must drop the line. Showing Disabled would claim a state that the device did not
  // report.
  EXPECT_FALSE(has(kCatPorts, *s, "Printer Password: Disabled"));
}

// Counts beyond the room of their records and texts that fill their fields
// without a terminator, as a hostile or broken device could send them.
TEST(Hostile, CountsAndTextsStayWithinTheirRecords) {
  auto s = answering();
  // The largest 32-bit count: a loop that trusted it would run far past its record, and adding 1
  // to it wraps to 0.
  constexpr uint32_t kHuge = 0xFFFFFFFF;
  // The reference parameter keeps the array type, so sizeof gives the full size of the field.
  // Every byte becomes X and no terminating zero remains.
  auto fill = [](auto& field) { std::memset(field, 'X', sizeof field); };
  fill(s->status.szAppVersion);
  fill(s->status.szSerialNumber);
  s->winsResult = 0;
  s->wins.mode = 4;
  s->wins.count = kHuge;
  // Sets all seven low service bits, to bring in as many service categories as one snapshot can
  // show.
  s->services.services = 0x7F;
  s->communitiesResult = s->trapsResult = 0;
  s->communities.count = kHuge;
  for (auto& c : s->communities.community) fill(c.szName);
  s->traps.count = kHuge;
  for (auto& t : s->traps.target) fill(t.szCommunity);
  s->printer0Result = 0;
  s->printer0.count = kHuge;
  for (auto& e : s->printer0.entry) {
    e.portType = 2;
    e.present = 1;
    // Counts inside an entry need their own limit, apart from the limit on the number of entries.
    e.interpreterCount = e.inputCount = e.outputCount = kHuge;
    for (auto& t : e.szInterpreter) fill(t);
    fill(e.szProduct);
  }
  s->psMode = 2;
  s->rpMode = 3;
  // Read results of 0 are needed here, or the oversized queue and printer records would not be
  // rendered at all.
  s->ndsResult = {0, kNotRead, 0, 0};
  fill(s->nds0.context);
  s->nds2.count = kHuge;
  for (auto& q : s->nds2.entry) {
    q.portType = 2;
    fill(q.queue);
  }
  s->nds3.count = kHuge;
  s->smb0Result = s->smb1Result = 0;
  s->smb0.count = s->smb1.count = kHuge;
  for (auto& p : s->smb0.port) {
    p.portType = 2;
    fill(p.szShare);
  }
  s->portStatusResult = 0;
  s->portStatus.count = kHuge;
  s->ports.count = kHuge;

  // The longest line expected is the context: a label of 22 characters and 514 X make 536, below
  // 578. Reading on into the following fields would exceed the limit.
  const size_t longest_field = 514 + 64;  // the longest text field and its label
  // Runs over the list built from the same broken snapshot, so both building the list and
  // rendering each entry must cope with it.
  for (unsigned bit : BuildCategoryList(*s)) {
    auto root = RenderCategory(bit, *s);
    ASSERT_TRUE(root) << bit;
    EXPECT_LT(longest(*root), longest_field) << bit;
  }
  auto tcp = RenderCategory(kCatTcpip, *s);
  EXPECT_EQ(find(*tcp, "WINS")->children.size(), 1u + 16u);  // the method and 16 servers
  auto snmp = RenderCategory(kCatSnmp, *s);
  EXPECT_EQ(find(*snmp, "SNMP Community")->children.size(), 2u);  // names; access 0 has no text
  // The record has room for two targets, and each gives two lines.
  EXPECT_EQ(find(*snmp, "Targets")->children.size(), 2u * 2u);
  auto printers = RenderCategory(kCatPrinters, *s);
  EXPECT_EQ(find(*printers, "Interpreter Information")->children.size(), 5u);
  // The name is cut at its 22 bytes. One more X would make another text, and the exact search
  // would find nothing.
  EXPECT_EQ(find(*printers, "Interpreter 1 Name: " + std::string(22, 'X')) != nullptr, true);
  auto nds = RenderCategory(kCatNdsPs, *s);
  EXPECT_EQ(find(*nds, "Print Server Context: " + std::string(514, 'X')) != nullptr, true);
  // Every queue has port type 2, so all 32 that the record can hold gather under the one port.
  EXPECT_EQ(find(*nds, "Queue Information")->children.size(), 32u);
  EXPECT_TRUE(has(kCatGeneral, *s, "Application Code Version: " + std::string(20, 'X')));
  // Bounds the number of lines as well as their length: an unlimited port count would show up here
  // even with short texts.
  EXPECT_LT(count_lines(*RenderCategory(kCatMsNet, *s)), 40u);
}

TEST(Alerts, EventFlagsOrTheAlertServicesResult) {
  CStatusSnapshot s;
  // State 0 means that the event flags were read and decide the lines. Otherwise the result of the
  // alert service is shown in their place.
  s.eventState = 0;
  s.events[kEvPrinterOffline] = 1;
  auto a = RenderCategory(kCatAlerts, s);
  // Every event has its line whether set or not; the single flag set above changes only the text
  // of its own line.
  ASSERT_EQ(a->children.size(), 7u);
  EXPECT_EQ(a->children[0]->text, "Printer front panel message change: Disabled");
  EXPECT_EQ(a->children[1]->text, "Printer offline: Enabled");
  s.eventState = 1;
  s.trelsaResult = 13;
  a = RenderCategory(kCatAlerts, s);
  ASSERT_EQ(a->children.size(), 1u);
  EXPECT_EQ(a->children[0]->text, "Not configured");
  // Not configured is a normal state and has the Off image, not the one for errors.
  EXPECT_EQ(a->children[0]->image, Image::Off);
  s.trelsaResult = 77;  // a code the result table lacks: no line
  EXPECT_TRUE(RenderCategory(kCatAlerts, s)->children.empty());
}

}  // namespace

namespace {

// The whole rendering of the NetWare categories for a small fixture: a
// print server in directory mode with a printing job, a bindery print
// server, and the two remote printers.
std::string render_text(unsigned bit, const CStatusSnapshot& s) {
  // Uses plain line feeds and adds no closing blank line, unlike the copy command. The category
  // must render, because the root is dereferenced without a check.
  std::string out;
  // A std::function, so that the lambda can call itself by name through the captured reference.
  std::function<void(const StatusNode&, int)> walk = [&](const StatusNode& n, int depth) {
    out += std::string(depth, '\t') + n.text + "\n";
    for (const auto& c : n.children) walk(*c, depth + 1);
  };
  walk(*RenderCategory(bit, s), 0);
  return out;
}

TEST(NetWare, DirectoryPrintServerWithAJob) {
  auto s = answering();
  s->psMode = 2;
  s->services.services = 0x2;
  s->ports.count = 2;
  // A second, serial port without queues or printers, to show that such a port still gets its
  // section with the note that no queues are assigned.
  s->ports.portType[1] = 1;
  s->ndsResult = {0, kNotRead, 0, 0};
  std::strcpy(s->nds0.context, "OU=Print.O=Acme");
  s->nds0.state = 3;
  // The attaching code has its line here because state 3 is Attaching; the bindery server below is
  // running and shows none.
  s->nds0.attaching = 12;
  s->nds0.scanInterval = 15;
  s->nds2.count = 2;
  std::strcpy(s->nds2.entry[0].queue, "Q1.OU=Print.O=Acme");
  s->nds2.entry[0].portType = 2;
  std::strcpy(s->nds2.entry[1].queue, "Q2.OU=Print.O=Acme");
  // Queues find their port by type, not by position. Both entries have type 2, so they appear
  // under Parallel Port 1 and the second port stays without any.
  s->nds2.entry[1].portType = 2;
  s->nds3.count = 1;
  NdsPsPrinterEntry& p = s->nds3.entry[0];
  std::strcpy(p.name, "P1");
  p.portType = 2;
  p.state = 2;
  p.notifyError = 1;
  p.totalJobs = 4;
  // 4096 bytes over 4 jobs give the average of 1024.
  p.totalBytes = 4096;
  // Opens the section on the current job; without an active job the section is missing, as in the
  // bindery test.
  p.jobActive = 1;
  p.jobId = 77;
  std::strcpy(p.queue, "Q1");
  p.mountedForm = 0;
  // Form 3 is required while form 0 is mounted, so the text says that the printer waits and names
  // the required form.
  p.requiredForm = 3;
  p.jobSize = 2000;
  p.jobBytes = 1000;
  // Comparing the whole text fixes the order and depth of the lines too, which searching for
  // single lines would not.
  EXPECT_EQ(render_text(kCatNdsPs, *s),
            "Novell NetWare Print Server\n"
            "\tOperating Mode: NDS\n"
            "\tPrint Server Information\n"
            "\t\tPrint Server Context: OU=Print.O=Acme\n"
            "\t\tStatus: Attaching\n"
            "\t\tAttaching Code: Print Server Object Not Found.\n"
            "\t\tQueue Scan Interval: 15 Seconds\n"
            "\tParallel Port 1\n"
            "\t\tQueue Information\n"
            "\t\t\tQueue Name: Q1.OU=Print.O=Acme\n"
            "\t\t\tQueue Name: Q2.OU=Print.O=Acme\n"
            "\t\tPrinter Name: P1\n"
            "\t\tPort Status: Printing\n"
            "\t\tError Notification: On\n"
            "\t\tTotal Jobs Printed: 4\n"
            "\t\tTotal Bytes Printed: 4096\n"
            "\t\tAverage Job Size: 1024\n"
            "\t\tPrinter Status: Error\n"
            "\t\tCurrent Print Job Information\n"
            "\t\t\tCurrent Queue Name: Q1\n"
            "\t\t\tPrint Job ID: 77\n"
            "\t\t\tMounted Form Number: 0\n"
            "\t\t\tWait For Form: Yes\n"
            "\t\t\tRequired Form Number: 3\n"
            "\t\t\tJob Size: 2000\n"
            "\t\t\tCurrent Bytes Printed: 1000\n"
            "\tSerial Port\n"
            "\t\tQueue Information\n"
            "\t\t\tNo Queues Assigned.\n");
  // The printers could not be read: said once per port, nothing more.
  s->ndsResult[3] = 16;
  // The queues come from slot 2, which is still good, so they must remain when only the read of
  // the printers in slot 3 fails.
  EXPECT_NE(render_text(kCatNdsPs, *s).find("\tParallel Port 1\n\t\tQueue Information\n\t\t\tQueue Name: Q1"),
            std::string::npos);
  EXPECT_EQ(render_text(kCatNdsPs, *s).find("Printer Name"), std::string::npos);
  EXPECT_NE(render_text(kCatNdsPs, *s).find("No Printer Status Available."), std::string::npos);
}

TEST(NetWare, BinderyPrintServerAndRemotePrinters) {
  auto s = answering();
  s->psMode = 1;
  s->rpMode = 2;
  s->services.services = 0x1 | 0x8;
  s->bpsResult = {0, kNotRead, 0, 0};
  std::strcpy(s->bps0.printServer, "FS1");
  s->bps0.state = 4;
  s->bps0.scanInterval = 30;
  s->bps2.count = 1;
  std::strcpy(s->bps2.entry[0].queue, "LASERQ");
  // The queue line is put together from two fields, the queue and the file server that holds it.
  std::strcpy(s->bps2.entry[0].fileServer, "FS1");
  s->bps2.entry[0].portType = 2;
  s->bps3.count = 1;
  DMBpsPrinterEntry& p = s->bps3.entry[0];
  p.portType = 2;
  p.state = 5;
  // The zero job count again, now for the bindery record: the average must be the 300 bytes.
  p.totalJobs = 0;
  p.totalBytes = 300;
  // No serial port appears, because answering() provides a single port.
  EXPECT_EQ(render_text(kCatBinderyPs, *s),
            "Novell NetWare Print Server\n"
            "\tOperating Mode: Bindery\n"
            "\tPrint Server Information\n"
            "\t\tPrimary File Server Information\n"
            "\t\t\tName: FS1\n"
            "\t\t\tStatus: Running\n"
            "\t\tQueue Scan Interval: 30 Seconds\n"
            "\tParallel Port 1\n"
            "\t\tQueue Information\n"
            "\t\t\tLASERQ on FS1\n"
            "\t\tPort Status: Waiting For Job\n"
            "\t\tError Notification: Off\n"
            "\t\tTotal Jobs Printed: 0\n"
            "\t\tTotal Bytes Printed: 300\n"
            "\t\tAverage Job Size: 300\n");
  s->ndsRpResult = 0;
  std::strcpy(s->ndsRp.printServer, "PS1");
  std::strcpy(s->ndsRp.tree, "ACME");
  std::strcpy(s->ndsRp.context, "O=Acme");
  s->ndsRp.state = 6;
  // The remote printer has no section per port; its fields stand directly below the root.
  EXPECT_EQ(render_text(kCatNdsRp, *s),
            "Novell NetWare Remote Printer\n"
            "\tOperating Mode: NDS\n"
            "\tPrint Server Name: PS1\n"
            "\tTree Name: ACME\n"
            "\tPrint Server Context: O=Acme\n"
            "\tStatus: Error\n");
  // Result 13 replaces all lines of the category with the one text from the result table.
  s->brpResult = 13;
  EXPECT_EQ(render_text(kCatBinderyRp, *s), "Novell NetWare Remote Printer\n\tNot configured\n");
}

}  // namespace
