// Problems the library meets on its own (a name it could not register, a
// receive thread that ended, the route command's exit code). There is no
// log file: they go to standard error and are kept for tests.
#pragma once

#include <string>
#include <vector>

namespace sarvid {

void report(const std::string& message);
std::vector<std::string> reported();
void clear_reported();

}  // namespace sarvid
