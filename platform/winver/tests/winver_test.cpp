/*
 * Checks name parsing, the way back from version to name, the environment's default and the
 * override's precedence. The variable and the override belong to the whole process, so tests that
 * change them undo it before they end.
 */
#include "platform/winver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using platform::WinVer;

// Sets or clears BRELLOC_WINVER for one test and puts it back after.
class ScopedWinVerEnv {
 public:
  explicit ScopedWinVerEnv(const char* value) {
    // Copied into a string, since a later setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("BRELLOC_WINVER")) old_ = old;
    if (value)
      ::setenv("BRELLOC_WINVER", value, 1);
    else
      ::unsetenv("BRELLOC_WINVER");
  }
  ~ScopedWinVerEnv() {
    if (old_)
      ::setenv("BRELLOC_WINVER", old_->c_str(), 1);
    else
      ::unsetenv("BRELLOC_WINVER");
  }

 private:
  // Holds nothing when the variable was unset, so the destructor unsets it again instead of
  // leaving an empty value.
  std::optional<std::string> old_;
};

// "NT4", "9" and "2000x" must fail because a name has to match as a whole, not by prefix.
TEST(WinVer, ParsesEveryNameWithoutCaseOrBlanks) {
  struct Case {
    const char* name;
    std::optional<WinVer> expected;
  } cases[] = {
      {"95", WinVer::Win95},       {"98", WinVer::Win98},        {"ME", WinVer::WinME},
      {"me", WinVer::WinME},       {"NT351", WinVer::NT351},     {"nt351", WinVer::NT351},
      {"NT40", WinVer::NT40},      {" Nt40\t", WinVer::NT40},    {"2000", WinVer::Win2000},
      {"WIN32S", WinVer::Win32s},  {"Win32s", WinVer::Win32s},   {"", std::nullopt},
      {"  ", std::nullopt},        {"XP", std::nullopt},         {"NT4", std::nullopt},
      {"2000x", std::nullopt},     {"9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::parse_winver(c.name), c.expected) << '"' << c.name << '"';
}

TEST(WinVer, NamesParseBackToTheirVersion) {
  // A version dropped from the name table would print as "2000", parse back as Win2000 and fail
  // here.
  for (WinVer v : {WinVer::Win32s, WinVer::Win95, WinVer::Win98, WinVer::WinME, WinVer::NT351, WinVer::NT40,
                   WinVer::Win2000})
    EXPECT_EQ(platform::parse_winver(platform::winver_name(v)), v) << platform::winver_name(v);
}

TEST(WinVer, EnvironmentChoosesAndDefaultsTo2000) {
  struct Case {
    const char* env;  // nullptr: unset
    WinVer expected;
  } cases[] = {
      {nullptr, WinVer::Win2000}, {"", WinVer::Win2000},    {"nonsense", WinVer::Win2000},
      {"98", WinVer::Win98},      {"nt351", WinVer::NT351}, {"WIN32S", WinVer::Win32s},
  };
  for (const auto& c : cases) {
    // Made anew for each row, so one row's value is undone before the next.
    ScopedWinVerEnv env(c.env);
    EXPECT_EQ(platform::winver(), c.expected) << (c.env ? c.env : "(unset)");
  }
}

TEST(WinVer, OverrideWinsOverTheEnvironmentUntilCleared) {
  ScopedWinVerEnv env("95");
  platform::set_winver(WinVer::NT40);
  EXPECT_EQ(platform::winver(), WinVer::NT40);
  EXPECT_TRUE(platform::is_nt());
  platform::set_winver(std::nullopt);
  EXPECT_EQ(platform::winver(), WinVer::Win95);
  EXPECT_TRUE(platform::is_win9x());
  {
    // Its destructor clears the override, so the variable's 95 shows again after the block.
    platform::ScopedWinVer scoped(WinVer::Win32s);
    EXPECT_TRUE(platform::is_win32s());
    EXPECT_FALSE(platform::is_nt());
    EXPECT_FALSE(platform::is_win9x());
  }
  EXPECT_EQ(platform::winver(), WinVer::Win95);
}

}  // namespace
