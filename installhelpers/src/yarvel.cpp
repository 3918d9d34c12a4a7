/*
 * Stops and starts a service together with its dependents, keeping a list of records of what was
 * stopped. A stop puts a new record at the front of the list and fills it while the dependents go
 * down; a start restarts the names of the front-most record for that service in reverse order and
 * drops the record once they run. Both block in WaitForService, which polls until the state is
 * reached, progress stalls or time runs out.
 */
#include "yarvel.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace yarvel {
namespace {

constexpr unsigned long kStop = 1;
constexpr unsigned long kStart = 16;
constexpr unsigned long kNoLimit = 0xFFFFFFFFul;
constexpr uint32_t kErrorTimeout = 1460;
// Every wait of a stop or start ends: a service that neither finishes nor
// reports progress for this long is taken as failed.
constexpr unsigned long kControlWaitMs = 120000;

thread_local uint32_t last_error = 0;

void box(const std::string& text) {
  platform::ui::messages().Show(text, "", platform::ui::MB_OK);
}

std::string format(const char* fmt, const std::string& arg) {
  std::string out(fmt);
  const size_t p = out.find("%s");
  if (p != std::string::npos) out.replace(p, 2, arg);
  return out;
}

}  // namespace
}  // namespace yarvel

using namespace yarvel;

ActiveDepends::ActiveDepends() = default;
ActiveDepends::~ActiveDepends() = default;

void ActiveDepends::SetServiceName(char* name) { service_ = name ? name : ""; }
char* ActiveDepends::GetServiceName() { return service_.data(); }

int ActiveDepends::AddDependName(char* name) {
  if (!name || depends_.size() >= kMaxDepends) return 0;
  depends_.emplace_back(name);
  return 1;
}

unsigned long ActiveDepends::GetCount() { return depends_.size(); }

char* ActiveDepends::GetDependName(unsigned long index) {
  if (index >= depends_.size()) return nullptr;
  // Points into the stored string, so it holds only until the next AddDependName, which may move
  // the strings as the vector grows.
  return depends_[index].data();
}

CManIpServices::CManIpServices() = default;
CManIpServices::~CManIpServices() = default;

ActiveDepends* CManIpServices::FindDependList(char* keyName) {
  if (!keyName) return nullptr;
  for (auto& r : list_) {
    // Records for one service may pile up; the list is newest first, so the first match is the
    // latest stop.
    if (std::strcmp(r->GetServiceName(), keyName) == 0) return r.get();
  }
  return nullptr;
}

void CManIpServices::KillDependList(char* keyName) {
  if (!keyName) return;
  for (auto it = list_.begin(); it != list_.end(); ++it) {
    if (std::strcmp((*it)->GetServiceName(), keyName) == 0) {
      // Destroys the record, so pointers to it from FindDependList or MakeDependentList dangle
      // afterwards. Older records of the same service stay and become the next match.
      list_.erase(it);
      return;
    }
  }
}

ActiveDepends* CManIpServices::MakeDependentList(char* keyName) {
  auto r = std::make_unique<ActiveDepends>();
  r->SetServiceName(keyName);
  list_.push_front(std::move(r));
  return list_.front().get();
}

int CManIpServices::WaitForService(void* service, unsigned long state, unsigned long timeout) {
  if (!service) return 0;
  const std::string key(static_cast<const char*>(service));
  const uint64_t deadline = platform::now_ms() + timeout;
  // Comes before the first query, so even a service already in the wanted state costs a second,
  // and a timeout below 1000 allows a single look.
  platform::sleep_ms(1000);
  bool first = true;
  platform::services::Status seen;
  while (true) {
    platform::services::Status st;
    if (platform::services::query(key, st) != 0) return 0;
    if (st.state == state) return 1;
    if (timeout != kNoLimit && platform::now_ms() > deadline) {
      last_error = kErrorTimeout;
      return 0;
    }
    // Gives up when two looks in a row show the same state and a check point that has not risen,
    // for example 2 and then 2 again. This also ends waits without a limit; the first look has
    // nothing to compare with.
    if (!first && st.state == seen.state && st.check_point <= seen.check_point) return 0;
    first = false;
    seen = st;
    platform::sleep_ms(st.wait_hint_ms);
  }
}

int CManIpServices::AnyDepends(const char* displayName) {
  if (!displayName) return 0;
  auto key = platform::services::key_name_of(displayName);
  if (!key) return 0;
  return platform::services::dependents(*key).empty() ? 0 : 1;
}

int CManIpServices::ServicesControl(const char* displayName, unsigned long code) {
  namespace svc = platform::services;
  auto key = displayName ? svc::key_name_of(displayName) : std::nullopt;
  if (!key) {
    box("Warning, Service entered not found!");
    return 0;
  }
  const std::vector<svc::Service> deps = svc::dependents(*key);

  if (code == kStop) {
    size_t running = 0;
    // Counted before anything is touched, so a stop refused for an eleventh running dependent
    // leaves all services as they were.
    for (const auto& d : deps) running += d.state == svc::kRunning;
    // A dependent stopped without a record would never be started again.
    if (running > ActiveDepends::kMaxDepends) {
      box(format("The service %s has too many running dependent services to stop.", *key));
      return 0;
    }
    ActiveDepends* record = MakeDependentList(key->data());
    for (const auto& d : deps) {
      if (d.state != svc::kRunning) continue;
      std::string name = d.key_name;
      // Recorded before the stop is asked for, so a dependent whose stop fails or times out is
      // still in the record, and a later start brings it back as well.
      record->AddDependName(name.data());
      const uint32_t e = svc::stop(name);
      if (e != 0 || !WaitForService(name.data(), svc::kStopped, kControlWaitMs)) return 0;
    }
    if (svc::stop(*key) != 0 || !WaitForService(key->data(), svc::kStopped, kControlWaitMs)) {
      box("The servicecould not be started.");
      return 0;
    }
    return 1;
  }

  if (code == kStart) {
    ActiveDepends* record = FindDependList(key->data());
    const uint32_t e = svc::start(*key);
    // A service that already runs is as good as started; this lets a start that failed at a
    // dependent be repeated.
    if (e != 0 && e != svc::kErrorServiceAlreadyRunning) {
      char text[64];
      std::snprintf(text, sizeof text, "Error in starting service %u", static_cast<unsigned>(e));
      box(text);
      return 0;
    }
    if (!WaitForService(key->data(), svc::kRunning, kControlWaitMs)) {
      box("The spooler service could not be started");
      return 0;
    }
    // Without a record of what this object stopped, every dependent is
    // started, the last first; one that does not start is not reported.
    if (!record) {
      for (size_t i = deps.size(); i-- > 0;) {
        std::string name = deps[i].key_name;
        const uint32_t de = svc::start(name);
        if (de == 0 || de == svc::kErrorServiceAlreadyRunning) WaitForService(name.data(), svc::kRunning, kControlWaitMs);
      }
    }
    if (record) {
      // The last stopped starts first. Testing before decrementing lets the unsigned index end at
      // 0 without wrapping: a count of 2 visits 1, then 0.
      for (unsigned long i = record->GetCount(); i-- > 0;) {
        std::string name = record->GetDependName(i);
        const uint32_t de = svc::start(name);
        if ((de != 0 && de != svc::kErrorServiceAlreadyRunning) ||
            !WaitForService(name.data(), svc::kRunning, kControlWaitMs)) {
          box(format("The dependent service %s could not be started", name));
          // Leaves before KillDependList, so the record survives and a repeated start goes through
          // the same names again.
          return 0;
        }
      }
      KillDependList(key->data());
    }
    return 1;
  }
  // Other codes change nothing and count as done, but only for a name that was found above.
  return 1;
}
