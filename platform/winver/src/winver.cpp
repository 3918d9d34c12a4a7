/*
 * Resolves the version from an atomic override first, then the environment variable, then Windows
 * 2000, with one name table serving both parsing and printing. Nothing is cached, so a changed
 * variable counts at the next call.
 */
#include "platform/winver.h"

#include <atomic>
#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

struct Name {
  WinVer v;
  std::string_view name;
};
constexpr Name kNames[] = {
    {WinVer::Win32s, "WIN32S"}, {WinVer::Win95, "95"},   {WinVer::Win98, "98"},
    {WinVer::WinME, "ME"},      {WinVer::NT351, "NT351"}, {WinVer::NT40, "NT40"},
    {WinVer::Win2000, "2000"},
};

// -1: follow the environment.
std::atomic<int> g_override{-1};

}  // namespace

std::optional<WinVer> parse_winver(std::string_view name) {
  name = text::trim(name);
  for (const auto& n : kNames)
    if (text::equal_nocase(n.name, name)) return n.v;
  return std::nullopt;
}

std::string_view winver_name(WinVer v) {
  for (const auto& n : kNames)
    if (n.v == v) return n.name;
  // Reached only for a value that is not in the table.
  return "2000";
}

WinVer winver() {
  const int o = g_override.load();
  // Win32s is enumerator 0, so zero is a real override and only -1 means none.
  if (o >= 0) return static_cast<WinVer>(o);
  const char* env = std::getenv("BRELLOC_WINVER");
  if (env == nullptr || *env == '\0') return WinVer::Win2000;
  return parse_winver(env).value_or(WinVer::Win2000);
}

void set_winver(std::optional<WinVer> v) { g_override.store(v ? static_cast<int>(*v) : -1); }

}  // namespace platform
