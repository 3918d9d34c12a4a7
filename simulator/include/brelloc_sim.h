// The simulated print server: any number of print servers on a network link
// (the in-process hub in unit tests, the UDP carriages in integration tests
// and the demo), speaking the device protocol.
//
// Each device answers the discovery queries (old or extended form, as its
// family does) and the plain and extended command exchange. What a command
// does is up to its handler: handlers are registered per (command, class),
// process-wide by modules in their own files (BRELLOC_SIM_HANDLER) or per
// simulator, and keep what they need in per-device state objects
// (Device::state<T>()). The simulator keeps an exchange log and injects the
// faults of each device's Faults.
//
// This is written from the wire formats, apart from the management side: it
// shares no encoding code with the transport library.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/net.h"

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API {

enum class Family { FirstGeneration, Miravo, Dunmar, Peskel, PellantOstrana };

// Faults a device can be told to show.
struct Faults {
  bool silent = false;             // answers nothing at all
  bool silent_discovery = false;   // answers no discovery query
  int drop_requests = 0;           // ignores the next N command requests
  uint64_t reply_delay_ms = 0;     // answers commands this late
  // Malformed replies sent in place of the real one, or just before it
  // when stray_before_reply is set.
  bool wrong_sequence = false;     // extended: sequence + 1
  bool command_zero = false;       // extended: command 0
  bool wrong_command = false;      // plain: answers another command
  bool stray_before_reply = false;
  bool duplicate_reply = false;    // sends every reply twice
  size_t short_reply = 0;          // > 0: reply datagrams cut to this many bytes
  size_t oversize_reply = 0;       // > 0: reply data padded to this many bytes
  uint8_t byte3 = 0;               // byte 3 of discovery answers
  uint8_t reply_status = 0;        // byte 3 of command replies

  bool operator==(const Faults&) const = default;
};

struct DeviceConfig {
  std::string name;                // device name, "PR123456" (NetBIOS: its first 8 characters)
  Family family = Family::Dunmar;
  uint8_t model_code = 6;          // byte 36 of an extended answer
  bool old_form = false;           // answers discovery in the old form
  // Extended queries (121, 129, 131) the device answers; empty takes the
  // family's default.
  std::vector<uint16_t> queries;
  std::string firmware = "1.00";
  std::vector<uint32_t> addresses; // one per interface it is attached to
  bool netbios = true;
  bool ipx = true;
  Faults faults;
  // Fixed replies by (command, class), answered before any handler.
  std::map<std::pair<uint16_t, uint8_t>, std::vector<uint8_t>> canned;
  nlohmann::json extra = nlohmann::json::object();  // for modules' own settings
};

// The family's usual answer: old form for the first generation and Miravo
// ("QB..." / "PR..." names), extended for the others.
DeviceConfig default_device(Family family, std::string name, uint8_t model_code = 0);
std::optional<Family> parse_family(std::string_view text);
std::string family_name(Family f);

// One command request as it arrived.
struct Request {
  bool extended = false;
  uint16_t command = 0;
  uint8_t cls = 0;
  uint8_t byte3 = 0;
  uint16_t length_field = 0;
  uint16_t sequence = 0;           // extended only
  std::vector<uint8_t> data;
  bool over_ipx = false;
};

struct Reply {
  uint8_t status = 0;              // byte 3 of the reply header
  std::vector<uint8_t> data;
  uint64_t delay_ms = 0;           // a command that takes this long to answer
};

class Device;
// nullopt: the device does not answer.
using Handler = std::function<std::optional<Reply>(Device&, const Request&)>;

// Process-wide handlers; a module registers its commands from a static
// object in its own file (see BRELLOC_SIM_HANDLER).
void register_handler(uint16_t command, uint8_t cls, Handler handler);
struct HandlerRegistrar {
  HandlerRegistrar(uint16_t command, uint8_t cls, Handler handler) {
    register_handler(command, cls, std::move(handler));
  }
};
#define BRELLOC_SIM_CONCAT2(a, b) a##b
#define BRELLOC_SIM_CONCAT(a, b) BRELLOC_SIM_CONCAT2(a, b)
#define BRELLOC_SIM_HANDLER(command, cls, fn) \
  static ::brelloc_sim::HandlerRegistrar BRELLOC_SIM_CONCAT(brelloc_sim_handler_, __LINE__)(command, cls, fn)

struct LogEntry {
  uint64_t ms = 0;                 // platform steady clock
  std::string device;
  bool incoming = true;
  std::string kind;                // "query", "answer", "request", "reply", "dropped"
  uint16_t command = 0;
  uint8_t cls = 0;
  uint16_t sequence = 0;
  size_t size = 0;
  std::string note;                // the fault applied, if any
};

class Simulator;

class Device {
 public:
  Device(Simulator& sim, DeviceConfig config);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const DeviceConfig& config() const { return config_; }
  std::string name() const;
  // The device's new name after its hardware address changed: it answers
  // under that name from now on (its NetBIOS name is registered anew).
  // Not to be called on one of the device's own receive threads.
  void take_name(const std::string& name);
  Simulator& simulator() { return sim_; }
  // False when an endpoint could not be opened; errors() says which.
  bool attached() const;
  std::vector<std::string> errors() const;

  Faults faults() const;
  void set_faults(const Faults& f);

  // Per-device state of a module, made on first use (T(Device&) or T()).
  template <typename T>
  T& state() {
    std::lock_guard<std::recursive_mutex> g(state_mu_);
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) {
      if constexpr (std::is_constructible_v<T, Device&>)
        slot = std::shared_ptr<void>(std::make_shared<T>(*this));
      else
        slot = std::shared_ptr<void>(std::make_shared<T>());
    }
    return *static_cast<T*>(slot.get());
  }
  // Serialises a handler's work on this device's state.
  std::recursive_mutex& state_mutex() { return state_mu_; }

  struct Endpoints;

 private:
  friend class Simulator;
  struct ReplyTo;  // where a request's answers go
  void on_datagram(std::span<const uint8_t> data, const ReplyTo& to);
  void answer_query(uint16_t command, uint8_t cls, uint16_t sequence, const ReplyTo& to);
  // The answer's frames are written into the buffers given.
  void handle_request(const Request& req, const ReplyTo& to, std::vector<uint8_t>& reply_frame,
                      std::vector<uint8_t>& stray_frame);
  // The faults to apply now; a command request counts down drop_requests.
  Faults faults_for(bool command_request);
  void open_netbios(Endpoints& eps, const std::string& name);

  Simulator& sim_;
  DeviceConfig config_;
  mutable std::mutex mu_;
  Faults faults_;
  // Whether faults_ holds any fault, so that a request to a device without
  // faults reads none under the lock.
  std::atomic<bool> faulty_{false};
  std::vector<std::string> errors_;
  std::recursive_mutex state_mu_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::vector<std::unique_ptr<Endpoints>> endpoints_;
};

class Simulator {
 public:
  explicit Simulator(platform::net::Link& link = platform::net::link());
  ~Simulator();

  // Attaches a device to every address of its config. On the hub an
  // address needs an interface: on_interface() names it.
  Device& add(DeviceConfig config);
  Device* find(const std::string& name);
  std::vector<Device*> devices();

  // Handlers of this simulator, before the process-wide ones. A handler
  // replaced stays in memory until the simulator goes: a request may still
  // be running it.
  void add_handler(uint16_t command, uint8_t cls, Handler handler);
  std::optional<Handler> handler_for(uint16_t command, uint8_t cls);

  std::vector<LogEntry> log() const;
  void clear_log();
  void record(LogEntry e);
  // Also writes every log entry as one JSON line. The devices record from
  // several receive threads; the sink is called for one entry at a time.
  void set_log_sink(std::function<void(const LogEntry&)> sink);
  // Keeps no log (large simulations); the sink still gets every entry.
  void set_logging(bool on);

  platform::net::Link& link() { return link_; }
  // Runs fn after delay_ms on the simulator's timers; false (and fn never
  // runs) once the simulator is being destroyed.
  bool defer(uint64_t delay_ms, std::function<void()> fn);
  // The interface a device address lives on: on the UDP link the host
  // interface that holds it; on the hub, one of the segments given here.
  void add_segment(const platform::net::Interface& segment);
  std::optional<platform::net::Interface> interface_for(uint32_t address);

 private:
  friend class Device;
  friend void register_handler(uint16_t command, uint8_t cls, Handler handler);
  struct HandlerTables;
  static HandlerTables& process_handlers();  // register_handler's
  // The handler of (command, cls): this simulator's, else the process-wide
  // one; null when there is none. It stays valid while the simulator lives.
  const Handler* find_handler(uint16_t command, uint8_t cls) const;
  // Whether anyone takes log entries (the log or the sink): when nobody
  // does, the devices build none.
  bool recording() const { return recording_.load(std::memory_order_acquire); }

  platform::net::Link& link_;
  std::mutex timers_mu_;  // guards timers_ against the destructor
  std::unique_ptr<platform::TimerQueue> timers_;
  mutable std::mutex mu_;
  std::vector<platform::net::Interface> segments_;
  std::unique_ptr<HandlerTables> handlers_;
  std::vector<LogEntry> log_;
  bool logging_ = true;
  std::function<void(const LogEntry&)> sink_;
  std::atomic<bool> recording_{true};  // logging_ or a sink, changed under mu_
  std::mutex sink_mu_;  // serialises the sink's calls
  std::vector<std::unique_ptr<Device>> devices_;
};

// Config files: {"devices": [{"name": "PR123456", "family": "dunmar",
// "model": 8, "addresses": ["127.0.0.2"], "faults": {...}, ...}], "log": "file"}
// "tcp": {"ftp": 21, "lpd": 515} starts the devices' FTP and LPD services on
// those ports (0: any free port); without it they are not offered.
struct SimConfig {
  std::vector<DeviceConfig> devices;
  std::string log_file;
  int ftp_port = -1;
  int lpd_port = -1;
};
// Throws std::runtime_error with a message naming the bad entry.
SimConfig parse_config(const nlohmann::json& j);
SimConfig load_config(const std::string& path);
nlohmann::json log_entry_json(const LogEntry& e);

}  // namespace brelloc_sim
