// The category renderers. Every line comes from the snapshot, and every use
// of a record is gated on its own read's result. Counts from the device are
// clamped to the room their records have, and device texts are taken only up
// to the end of their fields.
#include "render.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "hemvik.h"
#include "platform/file_version.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "resources.h"
#include "text_tables.h"

namespace hemvik {

namespace ui = platform::ui;

// Returns a raw pointer to the new child while the parent keeps ownership through children. The
// node sits on the heap, so the pointer stays good when later siblings make the vector grow. The
// renderers rely on this when they hold several groups at once and fill them in turn; it ends with
// the parent.
StatusNode* StatusNode::add(std::string line, Image picture) {
  auto n = std::make_unique<StatusNode>();
  n->text = std::move(line);
  n->image = picture;
  children.push_back(std::move(n));
  return children.back().get();
}

namespace {

using Arg = ui::FormatArg;

// --- building lines -------------------------------------------------------

std::string fmt(int id, std::initializer_list<Arg> args) {
  // The id names a pattern, not finished text, and args fill it in the order given, so a changed
  // pattern must still match its callers' arguments.
  return ui::format_message(text(id), args);
}
// Taking long long keeps a uint32_t counter above 2147483647 positive when it is formatted.
Arg num(long long v) { return Arg(v); }
Arg str(std::string s) { return Arg(std::move(s)); }

// A device text, up to its terminator or the end of its field, as UTF-8.
template <size_t N>
std::string dev(const char (&field)[N]) {
  // N is deduced from the array itself, so callers must pass the record's field and not a pointer
  // to it.
  return platform::text::to_utf8(platform::text::field_view(field, N));
}

// A count from the device, never beyond the room its record has.
uint32_t clamp(uint32_t count, size_t room) {
  // With room 3, a count of 7 gives 3 and a count of 2 stays 2. A negative device value cast to
  // uint32_t turns huge and also ends up as the room, so the loops that use the result stay inside
  // their arrays.
  return std::min<uint32_t>(count, static_cast<uint32_t>(room));
}

// Formats the four bytes in stored order. The parameter is a reference to exactly four uint8_t,
// which is why wins_lines and snmp copy their fields into a local array first.
std::string address(const uint8_t (&a)[4]) {
  return fmt(5404, {num(a[0]), num(a[1]), num(a[2]), num(a[3])});
}

// Returns the new node so that a caller can hang children on it; used alone, it adds a plain leaf.
StatusNode* line(StatusNode* parent, int id, Image image = Image::Value) {
  return parent->add(text(id), image);
}
StatusNode* linef(StatusNode* parent, int id, std::initializer_list<Arg> args,
                  Image image = Image::Value) {
  return parent->add(fmt(id, args), image);
}
// Adds one line in either case, so a setting that is off is stated and not left out.
void on_off(StatusNode* parent, bool on, int on_id, int off_id) {
  line(parent, on ? on_id : off_id);
}

// A read that failed: the reason, and nothing else of that read.
void failed(StatusNode* parent, int result) {
  // A result the table does not know takes the table's fallback text, so a failure still gets a
  // line. kNotConfigured is drawn as switched off, not as an error.
  const int id = CStatusTextTables::Lookup(kResult, uint32_t(result))
                     .value_or(CStatusTextTables::Fallback(kResult));
  line(parent, id, result == kNotConfigured ? Image::Off : Image::Error);
}

// A code looked up in a table: its text; else the fallback as an error, or
// no line where the table has none.
void lookup(StatusNode* parent, TableId table, uint32_t code) {
  // The result is an optional, so a missing code is told apart from a found id. A fallback of 0
  // means the table has none, and an unknown code then leaves no trace in the tree.
  if (auto id = CStatusTextTables::Lookup(table, code)) {
    line(parent, *id);
    return;
  }
  if (int fb = CStatusTextTables::Fallback(table)) line(parent, fb, Image::Error);
}

// The item of a port: the first set of texts for the NetWare and port
// categories, the second for the printing services'.
StatusNode* port_item(StatusNode* parent, uint32_t type, bool second) {
  // Types outside 1 to 4 give null and add nothing. Callers must test the result before adding
  // children, and they skip such a port.
  switch (type) {
    case 1: return line(parent, second ? 5033 : 5150, Image::Serial);
    case 2: return line(parent, second ? 5031 : 5148, Image::Parallel);
    case 3: return line(parent, second ? 5032 : 5149, Image::Parallel);
    case 4: return line(parent, second ? 5034 : 5151, Image::Printer);
    default: return nullptr;
  }
}

// The ports that port_status, nds_ps and bindery_ps walk. When the ports read failed the list is
// empty, so those categories show no port items at all. At most three types are returned, in the
// device's order.
std::vector<uint32_t> port_types(const CStatusSnapshot& s) {
  std::vector<uint32_t> types;
  if (s.portsResult != 0) return types;
  const uint32_t n = clamp(uint32_t(s.ports.count), 3);
  for (uint32_t i = 0; i < n; ++i) types.push_back(uint32_t(s.ports.portType[i]));
  return types;
}

// The index of the first entry of a port type, -1 when none.
template <class Entry, size_t N>
int entry_of(const Entry (&entries)[N], uint32_t count, uint32_t type) {
  // Takes the raw device count and clamps it here, so callers need not. For types 2, 3, 2 a search
  // for 2 gives 0, and a search for 4 gives -1, which must be tested before indexing.
  const uint32_t n = clamp(count, N);
  for (uint32_t i = 0; i < n; ++i)
    if (uint32_t(entries[i].portType) == type) return static_cast<int>(i);
  return -1;
}

// The tasks category is headed by text 2041 in the tree, while its title in kCategories is 5193;
// the others use the same text in both places.
std::unique_ptr<StatusNode> root_of(unsigned bit) {
  auto root = std::make_unique<StatusNode>();
  root->text = text(bit == kCatTasks ? 2041 : CategoryTitle(bit));
  root->image = Image::Root;
  return root;
}

// The second code is shown just for state 3; in other states it is ignored.
void attaching(StatusNode* parent, uint32_t state, uint32_t code) {
  lookup(parent, kServerState, state);
  if (state == 3) lookup(parent, kAttachingCode, code);
}

// The required form gets its own line when it differs from the mounted one. For mounted 2 and
// required 5 the job shows 2, the mismatch text 5328, and then 5.
void form_lines(StatusNode* job, uint16_t mounted, uint16_t required) {
  linef(job, 5326, {num(mounted)});
  if (mounted == required) {
    line(job, 5329);
  } else {
    line(job, 5328);
    linef(job, 5337, {num(required)});
  }
}

void wins_lines(StatusNode* parent, const DMWinsStatus& w) {
  const uint32_t mode = uint32_t(w.mode);
  int id = 0;
  // Bit 0 wins over the others and ends the block without server addresses.
  if (mode & 1) {
    line(parent, 5392);
    return;
  }
  // Bit 1 is tested before bit 2, so a mode of 6 shows 5391 and not 5390. With none of the three
  // bits set nothing is added, not even the addresses.
  if (mode & 2) id = 5391;
  else if (mode & 4) id = 5390;
  if (!id) return;
  line(parent, id);
  const uint32_t n = clamp(uint32_t(w.count), 16);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t a[4];
    // Copies the server's four bytes in memory order into the array type that address() takes.
    std::memcpy(a, w.server[i], 4);
    // Number and address are two patterns joined into one line; numbering starts at 1.
    parent->add(fmt(5407, {num(i + 1)}) + address(a), Image::Value);
  }
}

// --- the categories ------------------------------------------------------

void general(StatusNode* root, const CStatusSnapshot& s) {
  StatusNode* g = line(root, 5144, Image::Group);
  // Without the status record the category stops here, and the second group is not drawn although
  // its values come from reads of their own.
  if (!s.statusOk()) {
    failed(g, s.statusResult);
    return;
  }
  const DMBrellocStatus& st = s.status;
  // The alias is optional; when it is empty the device id stands in for it, and the id then also
  // appears on the next line.
  linef(g, 5086, {str(s.alias.empty() ? s.deviceId : platform::text::to_utf8(s.alias))});
  linef(g, 5152, {str(s.deviceId)});
  if (s.macResult == 0) linef(g, 5388, {str(s.mac)});
  // An unknown model adds no line here, since Lookup is used directly and not the helper that
  // falls back to an error text.
  if (auto id = CStatusTextTables::Lookup(kModel, s.modelType())) line(g, *id);
  linef(g, 5089, {str(dev(st.szAppVersion))});
  linef(g, 5090, {str(dev(st.szBootVersion))});
  linef(g, 5091, {str(dev(st.szManufacturing))});
  linef(g, 5103, {str(dev(st.szSerialNumber))});
  const uint32_t up = uint32_t(st.upTime);
  // Splits seconds into days, hours and minutes and drops the remaining seconds. For 200000:
  // 200000 / 86400 is 2 days with 27200 left, 27200 / 3600 is 7 hours, and the 2000 left over make
  // 33 minutes.
  const uint32_t rest = up % 86400;
  linef(g, 5092, {str(fmt(5094, {num(up / 86400), num(rest / 3600), num(rest % 3600 / 60)}))});
  if (s.locationResult == 0) linef(g, 5088, {str(platform::text::to_utf8(s.location))});
  // Unlike the location, which is left out when its read fails, the contact keeps its line with an
  // empty value, and the picture tells not configured from a real failure.
  if (s.contactResult == 0)
    linef(g, 5021, {str(platform::text::to_utf8(s.contact))});
  else
    linef(g, 5021, {str("")}, s.contactResult == kNotConfigured ? Image::Off : Image::Error);

  // Model types 4 and 8 end after the first group. They are the same two for which shown()
  // withholds the printers category.
  if (s.modelType() == 4 || s.modelType() == 8) return;
  StatusNode* c = line(root, 5145, Image::Group);
  // These values come from separate reads, and one failing does not hide the others. A failed SPX,
  // LIP or NCP read just drops its lines, while a failed IPX read is reported in the group.
  if (s.spxResult == 0) {
    linef(c, 5240, {num(s.spxTimeout)});
    linef(c, 5242, {num(s.spxRetries)});
  }
  if (s.ipxResult != 0) {
    failed(c, s.ipxResult);
  } else {
    linef(c, 5214, {num(uint32_t(s.ipx.ipxTimeout))});
    linef(c, 5215, {num(uint32_t(s.ipx.ipxRetries))});
    // The interval line appears just when SAP is on; otherwise a single switched-off line takes
    // its place.
    if (uint32_t(s.ipx.sapOn)) {
      line(c, 5219);
      linef(c, 5216, {num(uint32_t(s.ipx.sapInterval))});
    } else {
      line(c, 5238, Image::Off);
    }
    linef(c, 5217, {num(uint32_t(s.ipx.ncpTimeout))});
    linef(c, 5218, {num(uint32_t(s.ipx.ncpRetries))});
  }
  if (s.lipResult == 0) {
    if (s.lipEnabled) {
      line(c, 5028);
      linef(c, 5030, {num(s.lipSize)});
    } else {
      line(c, 5029, Image::Off);
    }
  }
  if (s.ncpResult == 0) {
    if (s.ncp.on) {
      line(c, 2037);
      linef(c, 2040, {num(s.ncp.readWindow)});
      // The gap is shown at 100 times its stored value, so 5 reads 500. Widening to long long
      // before the multiplication keeps a large value from wrapping at 32 bits.
      linef(c, 2042, {num(static_cast<long long>(uint32_t(s.ncp.gap)) * 100)});
    } else {
      line(c, 2039, Image::Off);
    }
  }
}

void ethernet_block(StatusNode* parent, const CStatusSnapshot& s) {
  // The parent is the node that receives the lines: network passes a group for a known Ethernet
  // type and the category root for an unknown type.
  if (s.ethernetResult != 0) {
    failed(parent, s.ethernetResult);
    return;
  }
  const DMEthernetStatus& e = s.ethernet.ethernet;
  // Speeds other than 100 and 10 get no line; the counters below are shown regardless.
  if (uint32_t(e.speed) == 100) line(parent, 5363);
  else if (uint32_t(e.speed) == 10) line(parent, 5381);
  linef(parent, 5360, {num(uint32_t(e.transmitted))});
  linef(parent, 5361, {num(uint32_t(e.received))});
}

void network(StatusNode* root, const CStatusSnapshot& s) {
  if (!s.statusOk()) {
    failed(root, s.statusResult);
    return;
  }
  // Shared by the three branches below. A failed frame type read and a code missing from the table
  // both leave id empty and end in the same error line.
  auto frame_line = [&] {
    std::optional<int> id;
    if (s.frameTypeResult == 0) id = CStatusTextTables::Lookup(kFrameType, s.frameType);
    if (id) line(root, *id);
    else line(root, 5042, Image::Error);
  };
  const uint32_t net = uint32_t(s.status.networkType);
  if (net == 1) {
    line(root, 5351);
    frame_line();
    StatusNode* p = line(root, 2038, Image::Group);
    // Returning here skips just the ring's details; the network and frame lines above are already
    // in the tree.
    if (s.tokenRingResult != 0) {
      failed(p, s.tokenRingResult);
      return;
    }
    const DMTokenRingStatus& t = s.tokenRing.tokenRing;
    line(p, uint32_t(t.ringSpeed) == 4 ? 5146 : 5355);
    on_off(p, uint32_t(t.sourceRouting), 5356, 5357);
    on_off(p, uint32_t(t.earlyTokenRelease), 5358, 5359);
    linef(p, 5360, {num(uint32_t(t.transmitted))});
    linef(p, 5361, {num(uint32_t(t.received))});
  } else if (net == 2 || net == 4) {
    line(root, 5352);
    frame_line();
    ethernet_block(line(root, 2038, Image::Group), s);
  } else {
    // An unknown network type is marked as an error, yet the Ethernet counters still follow,
    // directly under the root and without a group.
    line(root, 5353, Image::Error);
    frame_line();
    ethernet_block(root, s);
  }
}

void port_status(StatusNode* root, const CStatusSnapshot& s) {
  // One item per reported port. Configuration, status and keys come from separate reads and are
  // matched to the port by its type, not by position.
  for (uint32_t type : port_types(s)) {
    StatusNode* item = port_item(root, type, false);
    if (!item) continue;
    const DMPortConfig& pc = s.portConfig;
    // Searched before the read's result is known; the value is used just in the branches where
    // portConfigResult is 0. There -1 means the port has no entry, and its configuration lines are
    // left out.
    const int at = entry_of(pc.entry, uint32_t(pc.count), type);
    if (type == 1) {
      if (s.lpdResult == 0) linef(item, 5108, {str(address(s.lpd.serial))});
      if (s.portConfigResult != 0) {
        failed(item, s.portConfigResult);
      } else if (at >= 0) {
        const DMPortEntry& e = pc.entry[at];
        // The speed field is shared by both kinds of port: a serial port looks it up in the baud
        // rate table, a parallel one in kPortSpeed.
        lookup(item, kBaudRate, uint32_t(e.speed));
        lookup(item, kDataBits, e.serial.dataBits);
        lookup(item, kParity, e.serial.parity);
        lookup(item, kStopBits, e.serial.stopBits);
        lookup(item, kHandshake, e.serial.handshake);
        on_off(item, uint32_t(e.serial.xonXoff) != 0, 5154, 5176);
      }
    } else if (type == 2 || type == 3) {
      if (s.lpdResult == 0)
        linef(item, 5109, {str(address(type == 2 ? s.lpd.parallel1 : s.lpd.parallel2))});
      if (s.portConfigResult != 0) {
        failed(item, s.portConfigResult);
      } else if (at >= 0) {
        const DMPortEntry& e = pc.entry[at];
        lookup(item, kPortSpeed, uint32_t(e.speed));
        on_off(item, uint32_t(e.parallel.autoLineFeed) != 0, 5348, 5349);
        if (uint32_t(e.parallel.bidirectional)) {
          // The order of the tests matters: the read must have succeeded and the index must lie
          // within printer0's clamped count before the entry is touched, because at was found in
          // portConfig, which has a count of its own.
          const bool data = s.printer0Result == 0 &&
                            uint32_t(at) < clamp(uint32_t(s.printer0.count), 3) &&
                            uint32_t(s.printer0.entry[at].present) != 0;
          line(item, data ? 5421 : 5427);
        } else {
          line(item, 5424);
        }
        // When ECP is off, the line saying so appears just if the kCapNoEcp capability is 0;
        // otherwise nothing is said about it.
        if (e.parallel.ecp) line(item, 5422);
        else if (s.cap(kCapNoEcp) == 0) line(item, 5425);
      }
    }
    // Runs for every known port type, so a type 4 port, which has no branch above, still gets its
    // state and active service here.
    if (s.portStatusResult == 0) {
      const int ps = entry_of(s.portStatus.entry, uint32_t(s.portStatus.count), type);
      if (ps >= 0) {
        lookup(item, kPrinterState, uint32_t(s.portStatus.entry[ps].printerStatus));
        lookup(item, kActiveService, uint32_t(s.portStatus.entry[ps].activeService));
      }
    }
    if ((s.keysResult == 0 || s.keysResult == kNotConfigured) && type >= 1 && type <= 4) {
      // The key flags are not in port type order: type 1 reads flag 2, type 3 reads flag 1, and
      // types 2 and 4 share flag 0. A result of kNotConfigured is accepted as well as success.
      const bool set = type == 1 ? s.keySet[2] : type == 3 ? s.keySet[1] : s.keySet[0];
      line(item, set ? 5412 : 5413);
    }
  }
}

void printers(StatusNode* root, const CStatusSnapshot& s) {
  if (s.printer0Result != 0) {
    // The failure is shown just when its code has a text of its own. With other codes the root
    // stays without children, not with the general fallback.
    if (CStatusTextTables::Lookup(kResult, uint32_t(s.printer0Result))) failed(root, s.printer0Result);
    return;
  }
  const uint32_t n = clamp(uint32_t(s.printer0.count), 3);
  for (uint32_t i = 0; i < n; ++i) {
    const DMPrinterInfo& p = s.printer0.entry[i];
    const uint32_t type = uint32_t(p.portType);
    // Serial ports have no printer item.
    if (type == 1) continue;
    // Unlike port_item, an unknown type is not dropped but headed with text 5272.
    const int port = type == 2 ? 5148 : type == 3 ? 5149 : type == 4 ? 5151 : 5272;
    StatusNode* item = linef(root, 5270, {str(text(port))}, Image::Printer);
    if (!uint32_t(p.present)) {
      line(item, 5271, Image::Error);
      continue;
    }
    // Details are drawn for the first entry of a type. With types 2 and 2, the entry at index 1
    // finds index 0, so it keeps its heading alone.
    if (entry_of(s.printer0.entry, n, type) != static_cast<int>(i)) continue;
    // The three groups are created together so that they stand before the property lines, and they
    // remain even when their lists are empty. Each list holds at most five names.
    StatusNode* interp = line(item, 5231, Image::Printer);
    StatusNode* in = line(item, 5233, Image::Printer);
    StatusNode* out = line(item, 5234, Image::Printer);
    for (uint32_t k = 0; k < clamp(uint32_t(p.interpreterCount), 5); ++k)
      linef(interp, 5236, {num(k + 1), str(dev(p.szInterpreter[k]))});
    for (uint32_t k = 0; k < clamp(uint32_t(p.inputCount), 5); ++k)
      linef(in, 5268, {num(k + 1), str(dev(p.szInput[k]))});
    for (uint32_t k = 0; k < clamp(uint32_t(p.outputCount), 5); ++k)
      linef(out, 5269, {num(k + 1), str(dev(p.szOutput[k]))});
    linef(item, 5241, {str(dev(p.szProduct))});
    linef(item, 5245, {str(dev(p.szSerialNumber))});
    // The divisor is 1024000, so a stored 4096000 is shown as 4.0.
    linef(item, 5247, {Arg(double(uint32_t(p.memory)) / 1024000.0)});
    linef(item, 5246, {num(uint32_t(p.xResolution)), num(uint32_t(p.yResolution))});
    // The panel comes from a second printer record with its own count, hence the search by type
    // and not the use of i. The port status read must have succeeded too.
    if (s.portStatusResult == 0 && s.printer1Result == 0) {
      const int f = entry_of(s.printer1.entry, uint32_t(s.printer1.count), type);
      if (f >= 0) {
        const DMPrinterPanel& panel = s.printer1.entry[f];
        linef(item, 5243, {str(dev(panel.szMessage))});
        line(item, uint32_t(panel.busy) ? 5244 : 5316);
        line(item, uint32_t(panel.online) ? 5364 : 5365);
        linef(item, 5248, {num(uint32_t(panel.pages))});
      }
    }
  }
}

void nds_ps(StatusNode* root, const CStatusSnapshot& s) {
  // shown() offers this category with mode 3 when both the print server and the remote printer
  // mode are 3; this one line then stands for all NetWare printing.
  if (s.psMode == 3) {
    line(root, 5126, Image::Off);
    return;
  }
  line(root, 5002);
  StatusNode* g = line(root, 5205, Image::Group);
  // A failed server record is reported inside its group and the ports still follow, since queues
  // and printers are separate reads.
  if (s.ndsResult[0] != 0) {
    failed(g, s.ndsResult[0]);
  } else {
    linef(g, 5206, {str(dev(s.nds0.context))});
    attaching(g, uint32_t(s.nds0.state), uint32_t(s.nds0.attaching));
    linef(g, 5054, {num(uint32_t(s.nds0.scanInterval))});
  }
  for (uint32_t type : port_types(s)) {
    StatusNode* item = port_item(root, type, false);
    if (!item) continue;
    if (s.ndsResult[2] != 0) {
      failed(item, s.ndsResult[2]);
    } else {
      StatusNode* q = line(item, 5333, Image::Group);
      const uint32_t n = clamp(uint32_t(s.nds2.count), 32);
      for (uint32_t i = 0; i < n; ++i)
        if (uint32_t(s.nds2.entry[i].portType) == type) linef(q, 5335, {str(dev(s.nds2.entry[i].queue))});
      // The group's own children show whether a queue matched this port, so no counter is needed.
      // This must come after the loop.
      if (q->children.empty()) line(q, 5362, Image::Off);
    }
    // Here the failure gets a fixed text and not the reason that failed() would look up.
    if (s.ndsResult[3] != 0) {
      line(item, 5317, Image::Error);
      continue;
    }
    const uint32_t n = clamp(uint32_t(s.nds3.count), 32);
    // Lists each printer entry of this port type, where bindery_ps takes just the first one.
    for (uint32_t i = 0; i < n; ++i) {
      const NdsPsPrinterEntry& p = s.nds3.entry[i];
      if (uint32_t(p.portType) != type) continue;
      linef(item, 5318, {str(dev(p.name))});
      lookup(item, kPortState, uint32_t(p.state));
      on_off(item, p.notifyError != 0, 5319, 5320);
      const uint32_t jobs = uint32_t(p.totalJobs), bytes = uint32_t(p.totalBytes);
      linef(item, 5321, {num(jobs)});
      linef(item, 5322, {num(bytes)});
      // Average bytes per job in whole numbers: 1000 bytes in 3 jobs gives 333. With no jobs the
      // divisor becomes 1, which avoids a division by zero.
      linef(item, 5323, {num(bytes / (jobs ? jobs : 1))});
      lookup(item, kPrinterState, uint32_t(p.state));
      // The job fields are read just while a job is active; the queue line is dropped when its
      // name is empty.
      if (!p.jobActive) continue;
      StatusNode* job = line(item, 5324, Image::Printer);
      if (!dev(p.queue).empty()) linef(job, 5382, {str(dev(p.queue))});
      linef(job, 5325, {num(uint32_t(p.jobId))});
      form_lines(job, uint16_t(p.mountedForm), uint16_t(p.requiredForm));
      linef(job, 5327, {num(uint32_t(p.jobSize))});
      linef(job, 5383, {num(uint32_t(p.jobBytes))});
    }
  }
}

void bindery_ps(StatusNode* root, const CStatusSnapshot& s) {
  // Stops the whole category when the server record fails, where nds_ps goes on to its ports.
  if (s.bpsResult[0] != 0) {
    failed(root, s.bpsResult[0]);
    return;
  }
  line(root, 5003);
  StatusNode* g = line(root, 5205, Image::Group);
  StatusNode* fs = line(g, 5209, Image::Group);
  linef(fs, 5143, {str(dev(s.bps0.printServer))});
  attaching(fs, uint32_t(s.bps0.state), uint32_t(s.bps0.detail));
  linef(g, 5054, {num(uint32_t(s.bps0.scanInterval))});
  for (uint32_t type : port_types(s)) {
    StatusNode* item = port_item(root, type, false);
    if (!item) continue;
    // The printer read is checked before anything else is drawn for the port, so its failure also
    // leaves out the queue group.
    if (s.bpsResult[3] != 0) {
      failed(item, s.bpsResult[3]);
      continue;
    }
    StatusNode* q = line(item, 5333, Image::Group);
    if (s.bpsResult[2] == 0) {
      const uint32_t n = clamp(uint32_t(s.bps2.count), 32);
      for (uint32_t i = 0; i < n; ++i) {
        const DMBpsQueueEntry& e = s.bps2.entry[i];
        if (uint32_t(e.portType) == type) linef(q, 5380, {str(dev(e.queue)), str(dev(e.fileServer))});
      }
    }
    if (q->children.empty()) line(q, 5362, Image::Off);
    // Takes the first printer entry of the type; with none the port keeps its queue group alone.
    const int at = entry_of(s.bps3.entry, uint32_t(s.bps3.count), type);
    if (at < 0) continue;
    const DMBpsPrinterEntry& p = s.bps3.entry[at];
    lookup(item, kPortState, uint32_t(p.state));
    on_off(item, p.notifyError != 0, 5319, 5320);
    const uint32_t jobs = uint32_t(p.totalJobs), bytes = uint32_t(p.totalBytes);
    linef(item, 5074, {num(jobs)});
    linef(item, 5073, {num(bytes)});
    linef(item, 5323, {num(bytes / (jobs ? jobs : 1))});
    // Job lines need an active job. The file server and queue names are each left out when empty.
    if (!p.jobActive) continue;
    StatusNode* job = line(item, 5324, Image::Printer);
    if (!dev(p.fileServer).empty()) linef(job, 5336, {str(dev(p.fileServer))});
    if (!dev(p.queue).empty()) linef(job, 5382, {str(dev(p.queue))});
    linef(job, 5325, {num(uint32_t(p.jobNumber))});
    form_lines(job, uint16_t(p.mountedForm), uint16_t(p.requiredForm));
    linef(job, 5383, {num(uint32_t(p.jobBytes))});
  }
}

void nds_rp(StatusNode* root, const CStatusSnapshot& s) {
  // The remote printer has a single record, so a failed read leaves the reason as the category's
  // one line.
  if (s.ndsRpResult != 0) {
    failed(root, s.ndsRpResult);
    return;
  }
  line(root, 5002);
  linef(root, 5342, {str(dev(s.ndsRp.printServer))});
  linef(root, 5207, {str(dev(s.ndsRp.tree))});
  linef(root, 5206, {str(dev(s.ndsRp.context))});
  attaching(root, uint32_t(s.ndsRp.state), uint32_t(s.ndsRp.detail));
}

void bindery_rp(StatusNode* root, const CStatusSnapshot& s) {
  if (s.brpResult != 0) {
    failed(root, s.brpResult);
    return;
  }
  line(root, 5003);
  linef(root, 5342, {str(dev(s.brp.printServer))});
  attaching(root, uint32_t(s.brp.state), uint32_t(s.brp.detail));
}

void ms_networking(StatusNode* root, const CStatusSnapshot& s) {
  // Both groups are made first to hold the top places in the tree; they are filled last, after the
  // burst and WINS groups have been added below them.
  StatusNode* domain = line(root, 5187, Image::Group);
  StatusNode* server = line(root, 5188, Image::Group);
  if (s.smbBurstResult == 0) {
    StatusNode* b = line(root, 2043, Image::Group);
    const uint16_t size = uint16_t(s.smbBurst.packetSize);
    // 1440 is still marked as an error, 1441 is not.
    if (size < 1441) line(b, 2055, Image::Error);
    else line(b, 2054);
    linef(b, 2044, {num(size)});
  }
  if (s.winsResult == 0) wins_lines(line(root, 5403, Image::Group), s.wins);
  // Both records are needed. If either read failed, the first two groups stay empty and no reason
  // is given.
  if (s.smb0Result != 0 || s.smb1Result != 0) return;
  linef(domain, 5192, {str(dev(s.smb0.szWorkgroup))});
  // Remembers the item made for each port type, so that counters from the second record land under
  // the share names from the first. The node pointers stay valid because the tree owns the nodes.
  std::vector<std::pair<uint32_t, StatusNode*>> items;
  const uint32_t n0 = clamp(uint32_t(s.smb0.count), 3);
  for (uint32_t i = 0; i < n0; ++i) {
    const DMSmbPsPort& p = s.smb0.port[i];
    StatusNode* item = port_item(server, uint32_t(p.portType), true);
    if (!item) continue;
    items.emplace_back(uint32_t(p.portType), item);
    linef(item, 5189, {str(dev(p.szShare))});
    linef(item, 5190, {str(dev(p.szDescription))});
  }
  const uint32_t n1 = clamp(uint32_t(s.smb1.count), 3);
  for (uint32_t i = 0; i < n1; ++i) {
    const DMSmbPsStatusEntry& e = s.smb1.entry[i];
    const uint32_t type = uint32_t(e.portType);
    StatusNode* item = nullptr;
    // The loop runs to its end, so with a repeated type the last item gets the status lines.
    for (auto& [t, node] : items)
      if (t == type) item = node;
    // A port that appears just in the status record gets an item of its own, without share lines.
    if (!item) {
      item = port_item(server, type, true);
      if (!item) continue;
      items.emplace_back(type, item);
    }
    lookup(item, kPortState, uint32_t(e.portState));
    linef(item, 5073, {num(uint32_t(e.bytes))});
    linef(item, 5074, {num(uint32_t(e.jobs))});
  }
}

void tcpip(StatusNode* root, const CStatusSnapshot& s) {
  if (s.tcpipResult[0] != 0) {
    failed(root, s.tcpipResult[0]);
  } else {
    const DMTcpipStatus& t = s.tcpip0;
    // The state is signed in the record; casting through int32_t gives the table its 32-bit
    // pattern, so -1 is looked up as 0xFFFFFFFF.
    const uint32_t state = static_cast<uint32_t>(int32_t(t.state));
    const auto id = CStatusTextTables::Lookup(kTcpipState, state);
    // Text 5038 is the one state drawn without an error picture. For the others a known error code
    // takes precedence, and the state's own text, or the table's fallback, is used when the error
    // has none.
    if (id && *id == 5038) {
      line(root, 5038);
    } else if (auto err = CStatusTextTables::Lookup(kTcpipError, uint32_t(t.error))) {
      line(root, *err, Image::Error);
    } else {
      line(root, id.value_or(CStatusTextTables::Fallback(kTcpipState)), Image::Error);
    }
    linef(root, 5102, {str(address(t.address))});
    linef(root, 5104, {str(address(t.gateway))});
    linef(root, 5105, {str(address(t.mask))});
    // The address method is extra: a failed read or an unknown method adds no line.
    if (s.tcpipResult[2] == 0) {
      if (auto m = CStatusTextTables::Lookup(kAddressMethod, uint32_t(s.tcpip2.inUse))) line(root, *m);
    }
  }
  // Stands outside the branch above, so WINS is shown even when the TCP/IP status could not be
  // read.
  if (s.winsResult == 0) wins_lines(line(root, 5403, Image::Group), s.wins);
}

void tcpip_printing(StatusNode* root, const CStatusSnapshot& s) {
  // Without this read just the bare root is shown, with no reason; a failure of read 1 is reported
  // in the group below.
  if (s.tcpipResult[2] != 0) return;
  StatusNode* g = line(root, 5186, Image::Parallel);
  if (s.tcpipResult[1] != 0) {
    failed(g, s.tcpipResult[1]);
    return;
  }
  const uint32_t n = clamp(uint32_t(s.tcpip1.count), 3);
  for (uint32_t i = 0; i < n; ++i) {
    const DMTcpipPortEntry& e = s.tcpip1.entry[i];
    StatusNode* item = port_item(g, uint32_t(e.portType), true);
    if (!item) continue;
    lookup(item, kPortState, uint32_t(e.portState));
    lookup(item, kPrinterState, uint32_t(e.printerState));
    linef(item, 5074, {num(uint32_t(e.jobs))});
    linef(item, 5073, {num(uint32_t(e.bytes))});
  }
}

void appletalk(StatusNode* root, const CStatusSnapshot& s) {
  StatusNode* info = line(root, 5220, Image::Group);
  // The two groups rest on separate reads, so a failed state does not keep the ports from being
  // listed.
  if (s.appleResult != 0) {
    failed(info, s.appleResult);
  } else {
    lookup(info, kAppleTalkState, uint32_t(s.apple.state));
    linef(info, 5221, {str(dev(s.apple.szZone))});
  }
  StatusNode* ports = line(root, 5186, Image::Printer);
  if (s.appleConfigResult != 0) {
    failed(ports, s.appleConfigResult);
    return;
  }
  const uint32_t n = clamp(uint32_t(s.appleConfig.count), 3);
  for (uint32_t i = 0; i < n; ++i) {
    const DMApplePsPort& p = s.appleConfig.port[i];
    // Ports with the service off are left out, so the group can be empty after a good read.
    if (!uint32_t(p.on)) continue;
    StatusNode* item = port_item(ports, uint32_t(p.portType), true);
    if (!item) continue;
    linef(item, 5011, {str(dev(p.szChooserName))});
    linef(item, 5012, {str(dev(p.szPrinterType))});
    lookup(item, kFontGroup, uint32_t(p.fontGroup));
  }
}

void snmp(StatusNode* root, const CStatusSnapshot& s) {
  // The community group is created first to stand above the traps, but filled last, because its
  // failure returns from the function.
  StatusNode* community = line(root, 5110, Image::Group);
  StatusNode* traps = line(root, 5111, Image::Group);
  if (s.trapsResult != 0) {
    failed(traps, s.trapsResult);
  } else {
    const bool on = uint32_t(s.traps.enabled) != 0;
    line(traps, on ? 5139 : 5147);
    // Authentication traps count as on just when traps as a whole are on, whatever the flag holds.
    line(traps, on && uint32_t(s.traps.authTraps) ? 5140 : 5153);
    StatusNode* targets = line(traps, 5135, Image::Group);
    const uint32_t n = clamp(uint32_t(s.traps.count), 2);
    for (uint32_t i = 0; i < n; ++i) {
      const DMSnmpTrapTarget& t = s.traps.target[i];
      uint8_t a[4];
      std::memcpy(a, t.address, 4);
      linef(targets, 5418, {num(i + 1), str(dev(t.szCommunity))});
      linef(targets, 5141, {str(address(a))});
    }
    // An empty list is drawn as an error line, here and for the communities below.
    if (n == 0) line(targets, 5136, Image::Error);
  }
  if (s.communitiesResult != 0) {
    failed(community, s.communitiesResult);
    return;
  }
  const uint32_t n = clamp(uint32_t(s.communities.count), 2);
  for (uint32_t i = 0; i < n; ++i) {
    const DMSnmpCommunity& c = s.communities.community[i];
    linef(community, 5175, {str(dev(c.szName))});
    lookup(community, kCommunityAccess, uint32_t(c.access));
  }
  if (n == 0) line(community, 5142, Image::Error);
}

void ipx(StatusNode* root, const CStatusSnapshot& s) {
  if (s.ipxStatusResult != 0) {
    // A fixed text is shown in place of the reason for the failure.
    line(root, 5004, Image::Error);
    return;
  }
  const DMIpxStatus& x = s.ipxStatus;
  StatusNode* frame = line(root, 5394, Image::Group);
  lookup(frame, kFrameType, uint32_t(x.frameType));
  line(frame, uint32_t(x.autoSense) ? 5401 : 5402);
  StatusNode* near = line(root, 5395, Image::Group);
  linef(near, 5396, {str(dev(x.szServer))});
  // One line built from four texts: a label, the network's four bytes, a separator and the node's
  // six bytes.
  near->add(text(5397) +
                fmt(5398, {num(x.network[0]), num(x.network[1]), num(x.network[2]), num(x.network[3])}) +
                text(5400) +
                fmt(5399, {num(x.node[0]), num(x.node[1]), num(x.node[2]), num(x.node[3]),
                           num(x.node[4]), num(x.node[5])}),
            Image::Value);
}

void trelsa(StatusNode* root, const CStatusSnapshot& s) {
  if (s.trelsaResult != 0) {
    failed(root, s.trelsaResult);
    return;
  }
  const DMTrelsaConfig& t = s.trelsa;
  StatusNode* g = line(root, 5083, Image::Root);
  const uint32_t kinds = uint32_t(t.kinds);
  // The table's order is the display order, not the order of the bits. Kinds 0x44 shows 5095 and
  // then 5098.
  static constexpr std::pair<uint32_t, int> kAlerts[] = {
      {0x4, 5095}, {0x8, 5097}, {0x40, 5098}, {0x10, 5099}, {0x20, 5100}};
  if (!uint32_t(t.on)) {
    line(g, 5096, Image::Off);
  } else if (!(kinds & 0x7C)) {
    line(g, 5101, Image::Off);
  } else {
    for (const auto& [bit, id] : kAlerts)
      if (kinds & bit) line(g, id);
  }
  linef(root, 5085, {str(dev(t.szServer))});
  linef(root, 5087, {num(uint32_t(t.interval))});
  linef(root, 5093, {num(uint32_t(t.retries))});
}

void rbl_server(StatusNode* g, const DMRblServer& srv) {
  // The mode decides which fields of the record are read. Other modes add nothing and leave the
  // group with its heading alone.
  switch (uint32_t(srv.mode)) {
    case 1:
      line(g, 5125);
      linef(g, 5338, {str(dev(srv.szFileServer))});
      break;
    case 2:
      line(g, 5127);
      linef(g, 5338, {str(dev(srv.nds.szServer))});
      linef(g, 5207, {str(dev(srv.nds.szTree))});
      linef(g, 5185, {str(dev(srv.nds.szContext))});
      break;
    case 4:
      line(g, 5128);
      linef(g, 5138, {str(dev(srv.netbios.szMachine))});
      linef(g, 5137, {str(dev(srv.netbios.szShare))});
      break;
    default: break;
  }
}

void remote_boot(StatusNode* root, const CStatusSnapshot& s) {
  // The load state is optional and independent of the configuration below; values other than 1, 2
  // and 3 share text 5079.
  if (s.rblStatusResult == 0) {
    const uint32_t state = uint32_t(s.rblStatus.loadState);
    line(root, state == 1 ? 5080 : state == 2 ? 5081 : state == 3 ? 5082 : 5079);
  }
  if (s.rblResult != 0) {
    failed(root, s.rblResult);
    return;
  }
  rbl_server(line(root, 5122, Image::Group), s.rbl.primary);
  rbl_server(line(root, 5123, Image::Group), s.rbl.alternate);
}

void tasks(StatusNode* root, const CStatusSnapshot& s) {
  if (s.tasksResult != 0) return;
  // Each id is the text for a set bit, and the next id the text for a clear one, so the pairs must
  // stay adjacent. A value of 5 shows 2046, 2049, 2050 and 2053.
  static constexpr std::pair<uint32_t, int> kTasks[] = {{1, 2046}, {2, 2048}, {4, 2050}, {8, 2052}};
  for (const auto& [bit, id] : kTasks) {
    if (s.tasks & bit) line(root, id);
    else line(root, id + 1, Image::Error);
  }
}

void alerts(StatusNode* root, const CStatusSnapshot& s) {
  // Event names are the consecutive texts from 2057 on. More than seven events would run into
  // 2064, which is used for the state after the colon.
  if (s.eventState == 0) {
    for (int e = 0; e < kEventCount; ++e)
      root->add(text(2057 + e) + ":" + text(s.events[e] == 1 ? 2064 : 2065), Image::Value);
    return;
  }
  // Without event states the Trelsa read's result is shown, but just if it has a text of its own;
  // otherwise the root stays empty.
  if (CStatusTextTables::Lookup(kResult, uint32_t(s.trelsaResult))) failed(root, s.trelsaResult);
}

// One reader shared by the whole process, created on first use. It is returned by reference so
// that set_version_reader can replace it in place.
VersionReader& version_reader() {
  static VersionReader reader;
  return reader;
}

void version_line(StatusNode* parent, int name_id) {
  const std::string name = text(name_id);
  const std::string shown = platform::text::upper(name);
  // A reader that has been set answers for all names; otherwise the loaded libraries are asked.
  // The name is passed as stored, and the upper case form is for display.
  const auto& reader = version_reader();
  const auto v = reader ? reader(name) : loaded_library_version(name);
  if (v) {
    linef(parent, 5252, {str(shown), num((*v)[0]), num((*v)[1]), num((*v)[2]), num((*v)[3])});
  } else {
    linef(parent, 5366, {str(shown)}, Image::Error);
  }
}

void environment(StatusNode* root, const CStatusSnapshot& s) {
  StatusNode* os = line(root, 5223, Image::Group);
  StatusNode* dlls = line(root, 5224, Image::Group);
  if (!s.versionValid) {
    line(os, 5225, Image::Error);
  } else {
    const OsVersion& v = s.os;
    switch (v.platform) {
      case 0: line(os, 5226); break;
      // Platform 1 is told apart by exact version: 4.0, 4.10 and 4.90 have texts, others are drawn
      // as an error. The version numbers follow below in each case.
      case 1:
        if (v.major == 4 && v.minor == 0) line(os, 5227);
        else if (v.major == 4 && v.minor == 10) line(os, 5389);
        else if (v.major == 4 && v.minor == 90) line(os, 5430);
        else line(os, 5225, Image::Error);
        break;
      case 2: line(os, 5228); break;
      default: line(os, 5229); break;
    }
    linef(os, 5230, {num(v.major), num(v.minor)});
    // Keeps the low 16 bits of the build: 0x040A07CE is shown as 0x07CE, which is 1998.
    linef(os, 5232, {num(v.build & 0xFFFF)});
  }
  StatusNode* ours = line(dlls, 5265, Image::Group);
  for (int id : {5253, 5254, 5255, 5256, 5257, 5409, 5410, 5411}) version_line(ours, id);
  StatusNode* others = line(dlls, 5266, Image::Group);
  // Binding 2 lists the client libraries and 1 gives a switched-off line; other values leave the
  // group empty.
  if (s.clientBinding == 2) {
    for (int id : {5367, 5259, 5260, 5261, 5262, 5264}) version_line(others, id);
  } else if (s.clientBinding == 1) {
    line(others, 5005, Image::Off);
  }
}

// Ties a category's bit to its title text and to the function that fills its tree.
struct Category {
  unsigned bit;
  int title;
  void (*render)(StatusNode*, const CStatusSnapshot&);
};

// The table's order is the order of the list on screen. A new category also needs a case in
// shown(), whose default hides it. The NDS and bindery entries share titles 5331 and 5332; this
// stays clear because shown() offers at most one of each pair.
constexpr Category kCategories[] = {
    {kCatGeneral, 5000, general},         {kCatNetwork, 5350, network},
    {kCatPorts, 5186, port_status},       {kCatPrinters, 5267, printers},
    {kCatNdsPs, 5331, nds_ps},            {kCatNdsRp, 5332, nds_rp},
    {kCatBinderyPs, 5331, bindery_ps},    {kCatBinderyRp, 5332, bindery_rp},
    {kCatMsNet, 5006, ms_networking},     {kCatTcpip, 5007, tcpip},
    {kCatTcpipPrinting, 5010, tcpip_printing}, {kCatAppleTalk, 5009, appletalk},
    {kCatSnmp, 5008, snmp},               {kCatIpx, 5393, ipx},
    {kCatTrelsa, 5204, trelsa},           {kCatRemoteBoot, 5001, remote_boot},
    {kCatTasks, 5193, tasks},             {kCatAlerts, 2045, alerts},
    {kCatEnvironment, 5222, environment},
};

// Whether the list offers a category for this snapshot.
bool shown(unsigned bit, const CStatusSnapshot& s) {
  const bool ps = s.servicesOk();
  // Without a good services read the bits become 0, so the categories that test just a bit are
  // hidden as well.
  const uint32_t b = ps ? s.serviceBits() : 0;
  const bool both_none = s.psMode == 3 && s.rpMode == 3;
  const bool ps_mode = s.psModeResult == 0;
  switch (bit) {
    case kCatGeneral:
    case kCatNetwork:
    case kCatAlerts:
    case kCatEnvironment: return true;
    case kCatPorts:
    case kCatIpx: return ps;
    case kCatPrinters: return ps && s.statusOk() && s.modelType() != 8 && s.modelType() != 4;
    // A mode and its service bit must agree. With good reads, print server mode 1, remote printer
    // mode 2 and bits 0x9 offer the bindery print server and the NDS remote printer. If both modes
    // are 3, this is the one NetWare printing entry left.
    case kCatNdsPs: return ps && (both_none || (ps_mode && s.psMode == 2 && (b & 0x2)));
    case kCatNdsRp: return ps && !both_none && ps_mode && s.rpMode == 2 && (b & 0x8);
    case kCatBinderyPs: return ps && !both_none && ps_mode && s.psMode == 1 && (b & 0x1);
    case kCatBinderyRp: return ps && !both_none && ps_mode && s.rpMode == 1 && (b & 0x4);
    case kCatMsNet: return (b & 0x10) != 0;
    case kCatTcpip:
    case kCatTcpipPrinting:
    case kCatSnmp: return (b & 0x40) != 0;
    case kCatAppleTalk: return (b & 0x20) != 0;
    case kCatTrelsa: return ps && s.cap(kCapEventlog) == 0;
    // Depends on the capability alone, not on the services read.
    case kCatRemoteBoot: return s.cap(kCapRemoteBoot) != 0;
    case kCatTasks: return s.tasksResult == 0;
    default: return false;
  }
}

}  // namespace

// Gives 0 for a bit that is not in the table.
int CategoryTitle(unsigned bit) {
  for (const Category& c : kCategories)
    if (c.bit == bit) return c.title;
  return 0;
}

// The result depends on the snapshot, so a list built from an earlier one may no longer fit after
// a new collection.
std::vector<unsigned> BuildCategoryList(const CStatusSnapshot& s) {
  std::vector<unsigned> list;
  for (const Category& c : kCategories)
    if (shown(c.bit, s)) list.push_back(c.bit);
  return list;
}

// Builds a new tree that the caller owns. It does not ask shown(), so a category missing from the
// list can still be rendered; an unknown bit gives null, which the caller must test.
std::unique_ptr<StatusNode> RenderCategory(unsigned bit, const CStatusSnapshot& s) {
  for (const Category& c : kCategories) {
    if (c.bit != bit) continue;
    auto root = root_of(bit);
    c.render(root.get(), s);
    return root;
  }
  return nullptr;
}

std::optional<std::array<uint16_t, 4>> loaded_library_version(const std::string& name) {
  // This library answers for itself from its own version data, whatever the case of the name;
  // other names go to the platform's lookup.
  if (platform::text::equal_nocase(name, "Hemvik")) {
    const uint16_t* v = HemvikFileVersion();
    return std::array<uint16_t, 4>{v[0], v[1], v[2], v[3]};
  }
  const uint16_t* v = platform::loaded_file_version(name);
  // No version found gives nullopt, which version_line turns into its error line.
  if (!v) return std::nullopt;
  return std::array<uint16_t, 4>{v[0], v[1], v[2], v[3]};
}

// Affects version lines rendered from now on; trees already built keep their text.
void set_version_reader(VersionReader reader) { version_reader() = std::move(reader); }

}  // namespace hemvik
