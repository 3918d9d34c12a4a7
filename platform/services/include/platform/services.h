// The service table: the services of this system (the print spooler and the
// services that depend on it) with their states and dependencies, kept in
// one file under the system root (root/services/services.tbl). Starting and
// stopping follow the service control manager's rules: a service with running
// dependents is not stopped, a service's dependencies are started before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"

namespace platform PLATFORM_API { namespace services {

enum : uint32_t { kStopped = 1, kStartPending = 2, kStopPending = 3, kRunning = 4 };

// Windows error codes.
enum : uint32_t {
  kErrorDependentServicesRunning = 1051,
  kErrorServiceAlreadyRunning = 1056,
  kErrorServiceDoesNotExist = 1060,
  kErrorServiceNotActive = 1062,
  kErrorServiceDependencyFail = 1068,
  kErrorServiceExists = 1073,
  kErrorInvalidParameter = 87,
  kErrorWriteFault = 29,
};

struct Service {
  std::string key_name;
  std::string display_name;
  std::vector<std::string> depends_on;  // key names
  uint32_t state = kStopped;
};

struct Status {
  uint32_t state = kStopped;
  uint32_t check_point = 0;
  uint32_t wait_hint_ms = 0;
};

// How the next state changes of a service go (held in memory, for tests):
// pending for that many status queries, each moving the check point on, or
// stuck in the pending state; or a start refused with an error.
struct Transition {
  uint32_t pending_queries = 0;
  uint32_t wait_hint_ms = 0;
  bool stuck = false;
  uint32_t refuse_start = 0;
};

// The table; without a file, the print spooler "Spooler" ("Print Spooler"),
// running.
std::vector<Service> list();
uint32_t add_service(const Service& s);
uint32_t remove_service(std::string_view key_name);
// The key name of a display name (no case); nullopt when none has it.
std::optional<std::string> key_name_of(std::string_view display_name);
std::optional<Service> find(std::string_view key_name);
// Every service that depends on key_name, directly or through others, in
// the order they must stop (a dependent's own dependents before it).
std::vector<Service> dependents(std::string_view key_name);

uint32_t query(std::string_view key_name, Status& out);
uint32_t stop(std::string_view key_name);
uint32_t start(std::string_view key_name);

void set_transition(std::string_view key_name, const Transition& t);
// Forgets transitions and pending states (tests, between cases).
void reset_transitions();

}  // namespace services
}  // namespace platform
