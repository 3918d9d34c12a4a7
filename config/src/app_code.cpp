#include "app_code.h"

#include <cctype>
#include <cstring>
#include <tuple>

namespace palvor {

namespace {

constexpr int kTypeColvy = 4;
constexpr int kNetTokenRing = 1;
constexpr size_t kComputerMax = 15;
constexpr size_t kNetWareNameMax = 47;

struct Version {
  unsigned long major = 0, minor = 0;
  std::string revision;
};

// "V05.60a": an optional letter, digits, a dot, digits, optional letters.
std::optional<Version> parse_version(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) ++i;
  auto number = [&](unsigned long& v) {
    const size_t start = i;
    v = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 6)
      v = v * 10 + static_cast<unsigned long>(t[i++] - '0');
    return i > start;
  };
  Version v;
  if (!number(v.major) || i >= t.size() || t[i] != '.') return std::nullopt;
  ++i;
  if (!number(v.minor)) return std::nullopt;
  for (; i < t.size(); ++i) {
    if (!std::isalpha(static_cast<unsigned char>(t[i]))) return std::nullopt;
    v.revision += static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
  }
  return v;
}

bool plain_name(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (char c : part)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace

std::optional<std::string> app_code_version(const uint8_t* data, size_t size) {
  if (!data || size < kAppCodeHeader) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(data + kAppCodeVersionAt);
  const void* end = std::memchr(text, 0, kAppCodeVersionMax);
  const size_t length =
      end ? static_cast<size_t>(static_cast<const char*>(end) - text) : kAppCodeVersionMax;
  if (length == 0) return std::nullopt;
  return std::string(text, length);
}

int compare_app_code_versions(std::string_view server, std::string_view local) {
  if (server == local) return 0;
  if (!server.empty() && !local.empty() && server.substr(1) == local.substr(1)) {
    // Only the first letter differs: an earlier letter is the newer line (a
    // local T file updates a server's V file, an X file does not). One order
    // for both directions, so that two files never update each other.
    const int s = std::toupper(static_cast<unsigned char>(server[0]));
    const int l = std::toupper(static_cast<unsigned char>(local[0]));
    return l - s;
  }
  const auto s = parse_version(server);
  const auto l = parse_version(local);
  if (!l) return 1;   // a local file of unknown version is never pushed
  if (!s) return -1;  // the server's file is not one we know: replace it
  const auto ls = std::tie(l->major, l->minor, l->revision);
  const auto ss = std::tie(s->major, s->minor, s->revision);
  if (ls == ss) return 0;
  return ls > ss ? -1 : 1;
}

std::optional<std::string> rbl_server_dir(std::string_view computer, std::string_view path) {
  if (!plain_name(computer) || computer.size() > kComputerMax) return std::nullopt;
  std::string dir = "\\\\" + std::string(computer);
  size_t parts = 0;
  while (true) {
    const size_t sep = path.find('\\');
    const std::string_view part = path.substr(0, sep);
    if (!plain_name(part)) return std::nullopt;
    dir += "\\" + std::string(part);
    ++parts;
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  return parts > 0 ? std::optional<std::string>(dir) : std::nullopt;
}

bool netware_server_name_ok(std::string_view name) {
  return plain_name(name) && name.size() <= kNetWareNameMax;
}

int app_code_file_string(int type_code, int network_type) {
  const bool token_ring = network_type == kNetTokenRing;
  if (type_code == kTypeColvy) return token_ring ? 61311 : 61310;
  return token_ring ? 4807 : 4806;
}

}  // namespace palvor
