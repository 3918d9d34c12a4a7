// The library's one manager: settings, the transport set, the name map of
// sessions, and the 5-second purge of the receive queues.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "sarvid.h"
#include "session.h"
#include "settings.h"

namespace sarvid {

class NetwareClient;

// Where the finders file what they find.
class DeviceSink {
 public:
  virtual ~DeviceSink() = default;
  // Files a new session under name, or adds its path to the known one (see
  // add_device in the manager); true when the session was filed.
  virtual bool add_device(const std::string& name, std::unique_ptr<Session> session, int16_t type,
                          const Path& path) = 0;
  virtual std::unique_ptr<Session> make_session(bool extended, const std::string& name, int16_t type,
                                                const Path& path) = 0;
  virtual NetwareClient& netware() = 0;
  virtual uint32_t netware_connection() const = 0;
};

// The characters of a device name that the device list carries.
constexpr size_t kListedNameLength = sizeof(QBCBrellocListEntry::szName);

class CommManager final : public DeviceSink {
 public:
  CommManager(Settings settings, NetwareClient& netware, platform::net::Link& link);
  ~CommManager() override;

  const Settings& settings() const { return settings_; }
  bool netware_present() const { return netware_present_; }

  // Builds the transport set (once); returns the number of transports.
  size_t create_transports();
  bool transports_built() const { return built_.load(); }
  std::vector<Transport*> transports() const;

  // One discovery run; returns the number of names in the map.
  int discover(int flags);
  void list(QBCBrellocListEntry* entries, uint16_t count);
  size_t device_count();
  // The session filed under exactly this name, or null. Sessions live
  // until the manager goes, so the pointer stays valid.
  Session* find(const std::string& name);
  // The session of a device name or of the name the device list hands out
  // for it (a name longer than the list's field is listed shortened).
  Session* resolve(const std::string& name);
  // Files the session of old_name (full or listed) under new_name; its
  // routes follow the new name. 1 when it was renamed.
  int remap(const std::string& old_name, const std::string& new_name);

  void purge_all(uint64_t age_ms);

  bool add_device(const std::string& name, std::unique_ptr<Session> session, int16_t type,
                  const Path& path) override;
  std::unique_ptr<Session> make_session(bool extended, const std::string& name, int16_t type,
                                        const Path& path) override;
  NetwareClient& netware() override { return netware_; }
  uint32_t netware_connection() const override { return connection_; }

  static constexpr uint64_t kPurgeIntervalMs = 5000;
  static constexpr uint64_t kPurgeAgeMs = 60000;

 private:
  void add_link_local_route();

  Settings settings_;
  NetwareClient& netware_;
  platform::net::Link& link_;
  bool netware_present_ = false;
  uint32_t connection_ = 0;

  std::mutex discover_mu_;  // one discovery run at a time; guards building
  std::atomic<bool> built_{false};
  std::vector<std::unique_ptr<Transport>> transports_;  // fixed once built_
  std::shared_ptr<Transport::Activity> activity_;

  Session* resolve_locked(const std::string& name);
  // A listed name for a device name that no other session is listed under.
  std::string unique_listed_name(const std::string& name) const;
  // Gives a filed session its listed name.
  void list_session(Session& s);

  std::mutex map_mu_;
  std::map<std::string, std::unique_ptr<Session>> lookup_;  // m_BrellocLookup
  std::map<std::string, std::string> listed_;                // listed name -> key

  std::unique_ptr<platform::TimerQueue> timers_;
};

// Runs a program with an argument vector and waits for it: its exit code,
// or -1 when it could not be started. Tests put their own runner in place.
using CommandRunner = std::function<int(const std::vector<std::string>&)>;
int run_command(const std::vector<std::string>& args);
void set_command_runner(CommandRunner runner);

// The process's manager, built on first use.
CommManager& manager();
// Forgets the manager (sessions, transports, timers).
void reset_manager();

}  // namespace sarvid
