/*
 * Takes a print server's address typed by hand, as four IP parts or as an IPX network and node,
 * and gets its ports into the discovery table. OnInitDialog limits the IPX fields to hexadecimal
 * digits and starts with IP chosen; choose_ipx then switches which fields can be used. OnOK keeps
 * the address for the caller to read through peer(). The IP path leaves the rest to
 * discover_address, while the IPX path asks the device itself and appends the rows. The dialog
 * ends with IDOK even when no row was added, so the caller has to compare the table before and
 * after.
 */
#include "add_dialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cctype>
#include <cstdio>

#include "platform/text.h"
#include "resources.h"

namespace ormidel {
namespace ui = platform::ui;

bool CHexDigitEdit::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString t = key->text();
  // Editing and movement keys carry no text (or a control character).
  if (t.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const QChar c = t.at(0);
  if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  if (hex) return false;
  ui::MessageBeep(ui::MB_SIMPLE_BEEP);
  // True swallows the key before the edit sees it. Pasted text does not pass through here digit by
  // digit, so OnOK still needs the check in pad_hex.
  return true;
}

// "1A" with 8 digits gives "0000001A", and an empty text gives all zeros. The letters keep their
// case, and *out is left alone on failure.
bool pad_hex(const std::string& text, size_t digits, std::string* out) {
  if (text.size() > digits) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  *out = std::string(digits - text.size(), '0') + text;
  return true;
}

namespace {

// Reads two digits per byte from the left: "0000001A" gives 00 00 00 1A.
bool hex_bytes(const std::string& text, uint8_t* out, size_t n) {
  if (text.size() != n * 2) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned v = 0;
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &v) != 1) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace

CAddPrintServerDlg::CAddPrintServerDlg(DiscoveryState& state, std::string community, QWidget* parent)
    : ui::Dialog(resources(), kAddDialog, parent), state_(state), community_(std::move(community)) {}

bool CAddPrintServerDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  for (int id : {kAddIpxNetwork, kAddIpxNode}) {
    if (auto* e = item<QLineEdit>(id)) {
      e->setMaxLength(id == kAddIpxNetwork ? kMaxNetworkDigits : kMaxNodeDigits);
      // The filter is a child of its edit, so Qt deletes it together with the edit.
      e->installEventFilter(new CHexDigitEdit(e));
    }
  }
  choose_ipx(false);
  MapCommand(kAddChooseIp, ui::Notify::Clicked, [this] { choose_ipx(false); });
  MapCommand(kAddChooseIpx, ui::Notify::Clicked, [this] { choose_ipx(true); });
  return true;
}

void CAddPrintServerDlg::choose_ipx(bool ipx) {
  // Each choice sits beside its fields, so the two are kept exclusive here.
  CheckRadioButton(kAddChooseIpx, kAddChooseIp, ipx ? kAddChooseIpx : kAddChooseIp);
  EnableDlgItem(kAddIpxNetwork, ipx);
  EnableDlgItem(kAddIpxNode, ipx);
  for (int id : kAddIpParts) EnableDlgItem(id, !ipx);
}

void CAddPrintServerDlg::OnOK() {
  const bool ipx = IsDlgButtonChecked(kAddChooseIpx) != 0;
  if (!ipx) {
    uint32_t ip = 0;
    for (int id : kAddIpParts) {
      bool ok = false;
      const int v = GetDlgItemInt(id, &ok);
      // An empty part or one outside 1 to 255 counts as 0: the parts 10, empty, 0 and 7 give
      // 0x0A000007.
      ip = (ip << 8) | static_cast<uint32_t>(ok && v > 0 && v <= 255 ? v : 0);
    }
    peer_ = ip_peer(ip);
    discover_address(state_, peer_);
    EndDialog(ui::IDOK);
    return;
  }
  std::string network, node;
  const std::string node_typed = platform::text::lower(GetDlgItemText(kAddIpxNode));
  const bool network_ok = pad_hex(GetDlgItemText(kAddIpxNetwork), kMaxNetworkDigits, &network);
  const std::string lowered = platform::text::lower(network);
  // An empty network field was padded to zeros and is refused here. The comparison needs the
  // lowered copy because pad_hex keeps the case as typed.
  if (!network_ok || lowered == "00000000" || lowered == "fffffffe") {
    ui::messages().Show(resources(), 57360, ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  if (!pad_hex(node_typed, kMaxNodeDigits, &node)) {
    ui::messages().Show(resources(), 57360, ui::MB_OK | ui::MB_ICONWARNING);
    return;
  }
  uint8_t net_bytes[4], node_bytes[6];
  hex_bytes(network, net_bytes, 4);
  hex_bytes(node, node_bytes, 6);
  peer_ = ipx_peer(net_bytes, node_bytes);
  DeviceIdentity id;
  uint8_t model = 0;
  // Tries the models 11 to 14 in turn and stops at the first that answers; model stays 0 when none
  // does.
  for (uint8_t m = 11; m <= 14 && !model; ++m)
    if (read_names(peer_.address, community_, m, &id) == SNMP_SUCCESS) model = m;
  if (!model) return EndDialog(ui::IDOK);
  // A server already listed under this name adds nothing, which the caller notices by the
  // unchanged row count.
  for (const auto& row : state_.table.rows())
    if (same_print_server(row.peer, peer_) && row.name == id.name) return EndDialog(ui::IDOK);
  SNMPAccess access;
  if (read_port_counts(access, peer_.address, community_, model, &id) != SNMP_SUCCESS)
    return EndDialog(ui::IDOK);
  PrintServerPortRow base;
  base.peer = peer_;
  base.ipx_network = network;
  base.ipx_node = node;
  base.model = model;
  append_ports(state_.table, base, id, true);
  EndDialog(ui::IDOK);
}

}  // namespace ormidel
