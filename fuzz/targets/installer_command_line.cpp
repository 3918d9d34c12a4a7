// The unattended installer's command line (`twarnel::parse_command_line`):
// the arguments as whoever started it gave them, one per NUL-separated piece
// of the input.
//
// A switch is set exactly when one argument is that switch, two characters,
// "/" or "-" then its letter in either case; nothing else sets one, and the
// order of the arguments does not matter.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "installer.h"

namespace {

bool given(const std::vector<std::string>& args, char letter) {
  for (const std::string& a : args)
    if (a.size() == 2 && (a[0] == '/' || a[0] == '-') && (a[1] == letter || a[1] == letter - 'a' + 'A'))
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  const twarnel::CommandLine c = twarnel::parse_command_line(args);
  FUZZ_CHECK(c.quiet == (given(args, 'q') ? 1u : 0u));
  FUZZ_CHECK(c.force_restart == (given(args, 'f') ? 1u : 0u));
  FUZZ_CHECK(c.resumed == (given(args, 'r') ? 1u : 0u));
  FUZZ_CHECK(c.help == (given(args, 'h') ? 1u : 0u));
  FUZZ_CHECK(c.replace == (given(args, 'o') ? 1u : 0u));

  std::reverse(args.begin(), args.end());
  const twarnel::CommandLine r = twarnel::parse_command_line(args);
  FUZZ_CHECK(r.quiet == c.quiet && r.force_restart == c.force_restart && r.resumed == c.resumed &&
             r.help == c.help && r.replace == c.replace);
  return 0;
}
