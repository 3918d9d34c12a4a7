/*
 * Starts programs and collects their exit status, with a replaceable back end in front of
 * posix_spawn. A start copies the installed back end under a mutex and hands it the request; with
 * none installed, it checks the path and spawns. A recorder installs itself there and clears the
 * slot when destroyed.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

extern char** environ;

namespace platform::process {

namespace {

std::mutex& backend_mutex() {
  static std::mutex m;
  return m;
}

Backend& current_backend() {
  static Backend backend;
  return backend;
}

// What the real start would say about the file before spawning it.
StartResult check_file(const fs::path& program) {
  struct stat st{};
  if (program.empty() || !program.is_absolute() || ::stat(program.c_str(), &st) != 0)
    return {StartError::kNotFound, errno ? errno : ENOENT, -1};
  // Folders usually carry execute permission too, so the access test alone would let one through.
  if (!S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0)
    return {StartError::kNotExecutable, EACCES, -1};
  return {};
}

StartResult spawn(const StartRequest& request) {
  StartResult checked = check_file(request.program);
  if (!checked.ok()) return checked;

  std::vector<std::string> argv_text;
  argv_text.reserve(request.args.size() + 1);
  argv_text.push_back(request.program.string());
  argv_text.insert(argv_text.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, so they are taken only once it has stopped growing.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!request.working_dir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, request.working_dir.c_str());
#endif
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {rc == ENOENT ? StartError::kNotFound : StartError::kFailed, rc, -1};
  return {StartError::kNone, 0, pid};
}

}  // namespace

StartResult start(const StartRequest& request) {
  // Calling a copy after the lock is released lets a back end call set_backend itself without
  // deadlock.
  Backend backend;
  {
    std::lock_guard lock(backend_mutex());
    backend = current_backend();
  }
  return backend ? backend(request) : spawn(request);
}

int wait(pid_t pid) {
  // waitpid would take 0 or a negative pid as a group or any child; the recorder's pid 0 ends here
  // too.
  if (pid <= 0) return -1;
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return -1;
  }
  // Exit 7 gives 7; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void set_backend(Backend backend) {
  std::lock_guard lock(backend_mutex());
  current_backend() = std::move(backend);
}

Recorder::Recorder(bool check_files) : check_files_(check_files) {
  set_backend([this](const StartRequest& request) {
    // Kept before the check, so refused requests are listed too.
    requests_.push_back(request);
    if (check_files_) {
      StartResult checked = check_file(request.program);
      if (!checked.ok()) return checked;
    }
    return StartResult{StartError::kNone, 0, 0};
  });
}

Recorder::~Recorder() { set_backend(nullptr); }

}  // namespace platform::process
