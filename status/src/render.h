// The status categories: which the list offers for a print server, and the
// tree of lines each one shows, built from the snapshot alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "snapshot.h"

namespace hemvik {

// The pictures of the tree's lines.
enum class Image { Parallel, Serial, Group, Off, Printer, Value, Error, Root, Count };

// One line of a category's tree.
struct StatusNode {
  std::string text;
  Image image = Image::Value;
  std::vector<std::unique_ptr<StatusNode>> children;

  StatusNode* add(std::string line, Image picture);
};

// Category bits, in the order of the list.
inline constexpr unsigned kCatGeneral = 128;
inline constexpr unsigned kCatNetwork = 0x8000;
inline constexpr unsigned kCatPorts = 256;
inline constexpr unsigned kCatPrinters = 0x4000;
inline constexpr unsigned kCatNdsPs = 16;
inline constexpr unsigned kCatNdsRp = 32;
inline constexpr unsigned kCatBinderyPs = 4;
inline constexpr unsigned kCatBinderyRp = 8;
inline constexpr unsigned kCatMsNet = 2;
inline constexpr unsigned kCatTcpip = 1024;
inline constexpr unsigned kCatTcpipPrinting = 2048;
inline constexpr unsigned kCatAppleTalk = 1;
inline constexpr unsigned kCatSnmp = 512;
inline constexpr unsigned kCatIpx = 0x20000;
inline constexpr unsigned kCatTrelsa = 4096;
inline constexpr unsigned kCatRemoteBoot = 64;
inline constexpr unsigned kCatTasks = 0x10000;
inline constexpr unsigned kCatAlerts = 0x40000;
inline constexpr unsigned kCatEnvironment = 8192;

// The list's title of a category (string id), 0 for an unknown bit.
int CategoryTitle(unsigned bit);
// The categories the list shows for this snapshot, in order.
std::vector<unsigned> BuildCategoryList(const CStatusSnapshot& s);
// The tree of a category, its root titled; null for an unknown bit.
std::unique_ptr<StatusNode> RenderCategory(unsigned bit, const CStatusSnapshot& s);

// The fixed file version of one of the libraries loaded in the process, by
// its name ("Kestrad"); nothing when no such library is loaded or it has no
// version. Tests replace it.
using VersionReader = std::function<std::optional<std::array<uint16_t, 4>>(const std::string&)>;
std::optional<std::array<uint16_t, 4>> loaded_library_version(const std::string& name);
void set_version_reader(VersionReader reader);  // empty: loaded_library_version

}  // namespace hemvik
