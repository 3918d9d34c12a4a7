/*
 * Fits the print server's port and the printer agent to the printer on a parallel port, and tells
 * the administrator what came of it. Run reads the printer's device id over SNMP, splits it into
 * manufacturer and model and looks these up in printers.dat; a printer not found there ends the
 * check without a message. The values found are written to the port, then a host-based printer is
 * warned about. Last, update_printer_agent works through the session held in the plug-in's state,
 * and its result picks the closing message.
 */
#include "compat_check.h"

#include <array>
#include <cstdlib>

#include "command.h"
#include "platform/ndpsclient.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "resources.h"
#include "snmpio.h"

namespace ormidel {
namespace ui = platform::ui;

namespace {

// What the capability file's reads give for a value that is not there.
constexpr const char* kAbsent = "Default";
constexpr size_t kFieldRoom = 255;
constexpr uint32_t kDeviceIdRoom = 512;
constexpr const char* kAdjustedModel = "QMS magicolor 2";

std::string cut(std::string s) {
  if (s.size() > kFieldRoom) s.resize(kFieldRoom);
  return s;
}

// A value of the file as a decimal number; false when absent.
bool number_of(const std::string& file, const std::string& section, const char* key, int32_t* out) {
  // A key whose value is the word "Default" counts as absent too. A present value that is no
  // number reads as 0 and still counts as found.
  const std::string v = platform::profile::get_string(file, section, key, kAbsent);
  if (v == kAbsent) return false;
  *out = static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10));
  return true;
}

// The guard matters because substr throws when the start lies past the end; a text no longer than
// n gives an empty one.
std::string tail_after(const std::string& s, size_t n) { return n < s.size() ? s.substr(n) : std::string(); }

// The attribute the update writes, and the syntax of its value, in BER:
// 2.16.840.1.113719.1.4.0.3.2.29.
constexpr uint8_t kAgentAttribute[] = {6, 13, 0x60, 0x86, 0x48, 1, 0x86, 0xF8, 0x37, 1, 4, 0, 3, 2, 29};
constexpr uint32_t kAgentSelector = 3;
constexpr uint32_t kReplaceValues = 2;
constexpr uint32_t kTextRoom = 256;

// What the entry read keeps: the model's name to look for, and the three
// texts of the first entry that names it.
struct AgentMatch {
  std::u16string wanted;
  bool found = false;
  std::u16string texts[3];
};

// An entry's text: its given length, but never past its terminator or the
// longest text the agent's attribute takes.
constexpr uint32_t kLongestText = 4096;
// A null text gives an empty string whatever its length says.
std::u16string entry_text(const uint16_t* text, uint32_t length) {
  std::u16string out;
  for (uint32_t i = 0; text && i < length && i < kLongestText && text[i]; ++i)
    out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

// Called for the entries as they are read. The first one whose first text equals the wanted name
// is kept and later ones are passed over. The texts are copied, so the match does not lean on the
// reader's buffers afterwards.
int32_t keep_matching_entry(const uint16_t* const texts[3], const uint32_t lengths[3], void* context) {
  auto* m = static_cast<AgentMatch*>(context);
  if (m->found || entry_text(texts[0], lengths[0]) != m->wanted) return 0;
  m->found = true;
  for (int i = 0; i < 3; ++i) m->texts[i] = entry_text(texts[i], lengths[i]);
  return 0;
}

}  // namespace

// Turns the model's name into Unicode, looks for the agent entry of that name and writes its three
// texts back as one attribute value. Without a session or a matching entry it returns false before
// anything is written.
bool update_printer_agent(const NDPSSession* session, uint32_t printer_agent) {
  if (!session) return false;
  AgentMatch match;
  uint16_t wanted[kTextRoom] = {};
  uint32_t length = 0;
  if (LOCLocalToUnicode(session->conversion, wanted, kTextRoom, kAdjustedModel, &length) != NDPS_OK) return false;
  match.wanted.assign(reinterpret_cast<const char16_t*>(wanted), length);
  DPSReadAgentEntries(session, kAgentSelector, keep_matching_entry, &match);
  if (!match.found) return false;
  // The kept text is compared as the local character set gives it back.
  char local[kTextRoom] = {};
  const auto* first = reinterpret_cast<const uint16_t*>(match.texts[0].c_str());
  if (LOCUnicodeToLocal(session->conversion, local, kTextRoom, first, &length) != NDPS_OK ||
      std::string(local, length) != kAdjustedModel)
    return false;
  NDPSList list = 0;
  if (DPACreateList(&list) != NDPS_OK) return false;
  const NDPSOid attribute{sizeof kAgentAttribute, kAgentAttribute};
  NDPSValue value{};
  value.kind = NDPS_KIND_TEXT_TRIPLE;
  value.oid = attribute;
  for (int i = 0; i < 3; ++i) {
    // The value only points into match.texts, so match has to stay unchanged until
    // DPPWriteAttributes has returned. The lengths count 16-bit units, not bytes.
    value.texts[i] = reinterpret_cast<const uint16_t*>(match.texts[i].c_str());
    value.text_lengths[i] = static_cast<uint32_t>(match.texts[i].size());
  }
  // Each step runs only if the one before succeeded, and the list is freed below in either case.
  const bool written = DPAAddAttribute(list, &attribute) == NDPS_OK && DPAAddValue(list, &value) == NDPS_OK &&
                       DPPWriteAttributes(session, printer_agent, list, kReplaceValues) == NDPS_OK;
  DPAFreeList(list);
  return written;
}

// Cuts the id at every colon and semicolon and takes the piece after a key as its value.
// "MFG:Acme;MDL:P1;" becomes MFG, Acme, MDL, P1 and an empty piece, which gives the manufacturer
// "Acme" and the model "P1". An id with neither manufacturer key gives an empty result.
DeviceId parse_device_id(const std::string& id) {
  DeviceId out;
  std::string mkey, dkey;
  // The manufacturer key found decides the model key as well: next to MANUFACTURER only MODEL is
  // looked for, next to MFG only MDL.
  if (id.find("MANUFACTURER") != std::string::npos) {
    mkey = "MANUFACTURER";
    dkey = "MODEL";
    out.long_keys = true;
  } else if (id.find("MFG") != std::string::npos) {
    mkey = "MFG";
    dkey = "MDL";
  } else {
    return out;
  }
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : id) {
    if (c == ':' || c == ';') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  // The text after the last separator is a piece too, so an id without a closing semicolon keeps
  // its last value.
  pieces.push_back(piece);
  // Keys must match a whole piece exactly. When a key comes twice, the later value wins.
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i] == mkey) out.manufacturer = cut(pieces[i + 1]);
    else if (pieces[i] == dkey) out.model = cut(pieces[i + 1]);
  }
  return out;
}

// With the manufacturer "Acme" and the alternate name "ACM", the model "Acme P1" gives "ACM P1",
// and so does the plain model "P1". A model that holds only the alternate name is returned as it
// is.
std::string printer_display_text(const std::string& model, const std::string& manufacturer,
                                 const std::string& alternate) {
  const bool has_alternate = !alternate.empty() && model.find(alternate) != std::string::npos;
  const bool has_manufacturer = !manufacturer.empty() && model.find(manufacturer) != std::string::npos;
  if (has_alternate && has_manufacturer) return tail_after(model, manufacturer.size());
  if (has_alternate) return model;
  if (has_manufacturer) return alternate + tail_after(model, manufacturer.size());
  return alternate + " " + model;
}

// Takes two steps: the section "Manufacturers" gives the alternate name, then the section
// "manufacturer-model" gives the values. A value missing there keeps its default from
// PrinterCapabilities, and one of the three is enough for found.
PrinterCapabilities look_up_printer(const std::string& file, const std::string& manufacturer,
                                    const std::string& model) {
  PrinterCapabilities c;
  if (manufacturer.empty()) return c;
  const std::string alternate = platform::profile::get_string(file, "Manufacturers", manufacturer, kAbsent);
  if (alternate == kAbsent) return c;
  c.alternate = cut(alternate);
  const std::string section = manufacturer + "-" + model;
  // The three results are stored before they are joined: with the calls inside the || expression,
  // the first hit would skip the reads after it.
  const bool bidi = number_of(file, section, "DriverBidi", &c.driver_bidi);
  const bool host = number_of(file, section, "HostBased", &c.host_based);
  const bool speed = number_of(file, section, "PortSpeed", &c.port_speed);
  c.found = bidi || host || speed;
  return c;
}

std::string host_based_warning(int32_t host_based) {
  // The systems by bit, taken from the top while each still fits.
  static const std::array<std::pair<int32_t, uint32_t>, 4> kSystems = {
      {{8, 57370}, {4, 57369}, {2, 57368}, {1, 57367}}};
  int32_t left = host_based;
  std::vector<uint32_t> lines;
  for (const auto& [bit, text] : kSystems) {
    // For 5, bit 8 does not fit, 4 leaves 1, 2 does not fit and 1 leaves 0, so the texts 57369 and
    // 57367 are taken. Inserting at the front puts the lowest bit first in the message. Zero or a
    // negative value takes none.
    if (left >= bit) {
      left -= bit;
      lines.insert(lines.begin(), text);
    }
  }
  if (lines.empty()) return {};
  std::string s = load_string(lines.size() == 1 ? 57365 : 57366) + "\n\n";
  for (uint32_t text : lines) s += "\t" + load_string(text) + "\n";
  return s;
}

CPrinterCompatibilityCheck::CPrinterCompatibilityCheck(std::string read_community, std::string write_community)
    : read_community_(std::move(read_community)), write_community_(std::move(write_community)) {}

void CPrinterCompatibilityCheck::Run(const PrintServerPortRow& row, const std::string& device_password) {
  if (row.kind != kPortParallel || row.port_number == 0) return;
  const uint8_t m = row.model;
  const uint16_t p = row.port_number;
  std::vector<Scalar> id(1);
  id[0].column = 12;
  id[0].text = true;
  id[0].room = kDeviceIdRoom;
  // The get-next answers with the next port that has a printer: only port
  // p's own answer tells of the printer on port p.
  uint32_t answered = 0;
  // Asking from p - 1 makes port p the first that can answer. Port 0 was turned away above, so the
  // subtraction cannot wrap. If port 2 is asked for and port 3 answers, the check ends.
  if (query_scalars(SNMP_OP_GETNEXT, row.peer.address, read_community_, {m, 3, 5, 1, 1}, id, 1024, p - 1u,
                    &answered) != SNMP_SUCCESS ||
      answered != p || id[0].value.empty())
    return;
  // Kept before the lookup, so device_id() has the text even for a printer the file does not know;
  // display_text() is then still empty.
  device_id_ = id[0].value;
  const DeviceId parsed = parse_device_id(device_id_);
  const PrinterCapabilities caps =
      look_up_printer(admin_file_path("printers.dat"), parsed.manufacturer, parsed.model);
  if (!caps.found) return;
  display_ = printer_display_text(parsed.model, parsed.manufacturer, caps.alternate);

  // Both columns are set together, so a value missing from the file goes to the port as its
  // default.
  std::vector<Scalar> port(2);
  port[0].column = 7;
  port[0].number = static_cast<uint32_t>(caps.driver_bidi);
  port[1].column = 5;
  port[1].number = static_cast<uint32_t>(caps.port_speed);
  query_scalars(SNMP_OP_SET, row.peer.address, device_password.empty() ? write_community_ : device_password,
                {m, 3, 5, 1, 1}, port, 512, p);

  const unsigned warning = ui::MB_OK | ui::MB_ICONWARNING;
  const std::string caption = load_string(57371);
  // A printer that is host-based nowhere gets no warning at all.
  if (const std::string text = host_based_warning(caps.host_based); !text.empty())
    ui::messages().Show(text, caption, warning);

  const PluginState& st = plugin_state();
  // The state holds the session as a plain integer; 0 becomes a null pointer, which
  // update_printer_agent answers with false.
  if (update_printer_agent(reinterpret_cast<const NDPSSession*>(st.session), static_cast<uint32_t>(st.printer_agent))) {
    std::string text = load_string(57361);
    // The text is put in by replacement, not by formatting, so a percent sign in the printer's
    // name stays as it is. A message without "%s" is shown unchanged.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, display_);
    ui::messages().Show(text, caption, warning);
  } else {
    ui::messages().Show(load_string(57362), caption, warning);
  }
}

}  // namespace ormidel
