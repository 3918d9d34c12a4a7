// The one-way tables that turn a device's codes into the display's texts
// (string ids), filled once and read by every renderer.
#pragma once

#include <cstdint>
#include <optional>

namespace hemvik {

enum TableId {
  kModel, kServerState, kTcpipState, kTcpipError, kAttachingCode, kPortState, kPrinterState,
  kCommunityAccess, kResult, kBaudRate, kParity, kHandshake, kDataBits, kStopBits,
  kActiveService, kAddressMethod, kPortSpeed, kAppleTalkState, kFontGroup, kFrameType,
  kTableCount
};

class CStatusTextTables {
 public:
  // The string id of a code, or nothing when the table lacks it.
  static std::optional<int> Lookup(TableId table, uint32_t code);
  // The text shown when the table lacks a code; 0 means no line at all.
  static int Fallback(TableId table);
};

}  // namespace hemvik
