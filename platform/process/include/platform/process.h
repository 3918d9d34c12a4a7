// Starting programs: an executable path and an argument vector, started with
// posix_spawn, never through a shell, so no text given to a program can change
// what is run. Tests put a recording back end in place of the real one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace process {

namespace fs = std::filesystem;

enum class StartError {
  kNone = 0,
  kNotFound,       // no file at the path
  kNotExecutable,  // the file is there but cannot be run
  kFailed,         // the system refused to start it (resources, format ...)
};

struct StartResult {
  StartError error = StartError::kNone;
  int errno_value = 0;  // the system's reason when the start failed
  pid_t pid = -1;       // 0 from the recording back end
  bool ok() const { return error == StartError::kNone; }
};

// One start as a program asked for it.
struct StartRequest {
  fs::path program;               // absolute path of the executable
  std::vector<std::string> args;  // arguments after the program's own name
  fs::path working_dir;           // empty: the caller's
};

// Starts the program without waiting for it. The path must name an existing
// executable file; it is never looked up on PATH.
StartResult start(const StartRequest& request);

// Waits for a started program to end; its exit status, or -1.
int wait(pid_t pid);

// The back end that start() uses. A test installs one that records the
// requests and answers as it is told; null goes back to posix_spawn.
using Backend = std::function<StartResult(const StartRequest&)>;
void set_backend(Backend backend);

// A back end for tests: keeps every request, answers with `answer` (after
// checking that the file exists, as the real one does, when check_files).
class Recorder {
 public:
  explicit Recorder(bool check_files = true);
  ~Recorder();  // puts the real back end back
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  const std::vector<StartRequest>& requests() const { return requests_; }
  void clear() { requests_.clear(); }

 private:
  bool check_files_;
  std::vector<StartRequest> requests_;
};

}  // namespace process
}  // namespace platform
