// Adding a print server that discovery did not find, by its IP address or
// its IPX network and node; the hexadecimal entry fields it uses.
#pragma once

#include <QObject>
#include <string>

#include "discovery.h"
#include "platform/ui.h"

namespace ormidel {

inline constexpr int kAddDialog = 152;
inline constexpr int kAddIpAddress = 1101;
inline constexpr int kAddIpParts[4] = {1151, 1152, 1153, 1154};
inline constexpr int kAddIpxNetwork = 1105, kAddIpxNode = 1111;
inline constexpr int kAddChooseIpx = 1106, kAddChooseIp = 1107;
inline constexpr int kMaxNetworkDigits = 8, kMaxNodeDigits = 12;

// Lets only hexadecimal digits (and editing keys) into an edit; anything
// else is dropped with a beep.
class CHexDigitEdit : public QObject {
 public:
  explicit CHexDigitEdit(QObject* parent) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class CAddPrintServerDlg : public platform::ui::Dialog {
 public:
  // Rows go into the state's table; `status` shows text on the main dialog.
  CAddPrintServerDlg(DiscoveryState& state, std::string community, QWidget* parent = nullptr);
  bool OnInitDialog() override;
  void OnOK() override;
  const PeerAddress& peer() const { return peer_; }

 private:
  void choose_ipx(bool ipx);
  DiscoveryState& state_;
  std::string community_;
  PeerAddress peer_;
};

// Left-pads a hexadecimal text with zeros to `digits`; false when it is
// longer or holds anything but hexadecimal digits.
bool pad_hex(const std::string& text, size_t digits, std::string* out);

}  // namespace ormidel
