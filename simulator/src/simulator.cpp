#include <algorithm>
#include <atomic>

#include "brelloc_sim.h"
#include "platform/bytes.h"

namespace brelloc_sim {

namespace net = platform::net;

namespace {

std::mutex& registry_mu() {
  static std::mutex mu;
  return mu;
}
std::map<std::pair<uint16_t, uint8_t>, Handler>& registry() {
  static std::map<std::pair<uint16_t, uint8_t>, Handler> handlers;
  return handlers;
}

constexpr uint16_t kExtendedMark = 0xFFFF;
constexpr uint16_t kOldAnswerMark = 0x005C;
constexpr uint16_t kIpxSockets[] = {0x87B8, 0xE480};

// Reply and answer layouts, as the print servers send them.
std::vector<uint8_t> extended_frame(uint8_t cls, uint8_t byte3, uint16_t sequence, uint16_t command,
                                    std::span<const uint8_t> data) {
  platform::ByteWriter w;
  w.u16le(kExtendedMark).u8(cls).u8(byte3).u16le(static_cast<uint16_t>(data.size()));
  w.u16le(sequence).u16le(command).u32le(0).bytes(data.data(), data.size());
  return w.take();
}

std::vector<uint8_t> plain_frame(uint16_t command, uint8_t cls, uint8_t byte3, std::span<const uint8_t> data) {
  platform::ByteWriter w;
  w.u16le(command).u8(cls).u8(byte3).u16le(static_cast<uint16_t>(data.size()));
  w.bytes(data.data(), data.size());
  return w.take();
}

// The old-form answer: 64 bytes, the name in 8 bytes from offset 10.
std::vector<uint8_t> old_answer(uint8_t cls, uint8_t byte3, const std::string& name) {
  std::vector<uint8_t> out(64, 0);
  platform::ByteWriter w(out);
  w.u16le(kOldAnswerMark).u8(cls).u8(byte3).u16le(static_cast<uint16_t>(out.size() - 6));
  w.zeros(4);
  for (size_t i = 0; i < 8; ++i) w.u8(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  return out;
}

// The extended answer to 121, 129 or 131: the model code at 36, the
// NUL-terminated name from 60.
std::vector<uint8_t> extended_answer(uint8_t cls, uint8_t byte3, uint16_t sequence, uint16_t command,
                                     uint8_t model, const std::string& name, const std::string& firmware) {
  std::vector<uint8_t> body(std::max<size_t>(82, 46 + name.size() + 1), 0);  // from offset 14
  body[36 - 14] = model;
  for (size_t i = 0; i < firmware.size() && i < 15; ++i) body[40 - 14 + i] = static_cast<uint8_t>(firmware[i]);
  for (size_t i = 0; i < name.size(); ++i) body[60 - 14 + i] = static_cast<uint8_t>(name[i]);
  return extended_frame(cls, byte3, sequence, command, body);
}

// The answer to 256: the name in 8 bytes from offset 14.
std::vector<uint8_t> ipx_answer(uint8_t cls, uint8_t byte3, uint16_t sequence, const std::string& name) {
  std::vector<uint8_t> body(18, 0);
  for (size_t i = 0; i < 8 && i < name.size(); ++i) body[i] = static_cast<uint8_t>(name[i]);
  return extended_frame(cls, byte3, sequence, 257, body);
}

std::vector<uint16_t> family_queries(Family f) {
  switch (f) {
    case Family::PellantOstrana: return {129};
    case Family::Peskel: return {131};
    default: return {121};
  }
}

}  // namespace

void register_handler(uint16_t command, uint8_t cls, Handler handler) {
  std::lock_guard<std::mutex> g(registry_mu());
  registry()[{command, cls}] = std::move(handler);
}

std::string family_name(Family f) {
  switch (f) {
    case Family::FirstGeneration: return "first-generation";
    case Family::Miravo: return "miravo";
    case Family::Dunmar: return "dunmar";
    case Family::Peskel: return "peskel";
    case Family::PellantOstrana: return "pellant-ostrana";
  }
  return "?";
}

std::optional<Family> parse_family(std::string_view text) {
  for (Family f : {Family::FirstGeneration, Family::Miravo, Family::Dunmar, Family::Peskel, Family::PellantOstrana})
    if (family_name(f) == text) return f;
  return std::nullopt;
}

DeviceConfig default_device(Family family, std::string name, uint8_t model_code) {
  DeviceConfig c;
  c.name = std::move(name);
  c.family = family;
  switch (family) {
    case Family::FirstGeneration:
    case Family::Miravo:
      c.old_form = true;
      c.model_code = 0;
      break;
    case Family::Dunmar: c.model_code = model_code ? model_code : 6; break;
    case Family::Peskel: c.model_code = model_code ? model_code : 16; break;
    case Family::PellantOstrana: c.model_code = model_code ? model_code : 9; break;
  }
  return c;
}

// ---- Device -------------------------------------------------------------

struct Device::Endpoints {
  net::Interface iface;
  // Answers look the endpoint up here when they go out (a late reply may
  // go out after the device took a new name and the endpoint is gone).
  std::shared_ptr<std::atomic<net::NetbiosEndpoint*>> netbios_holder;
  std::unique_ptr<net::NetbiosEndpoint> netbios;
  std::vector<std::unique_ptr<net::IpxEndpoint>> ipx;
};

namespace {

net::EndpointOptions device_options() {
  net::EndpointOptions opts;
  opts.receive_broadcasts = true;
  opts.port = net::nbt_port();
  return opts;
}

}  // namespace

void Device::open_netbios(Endpoints& eps, const std::string& name) {
  // A print server registers the first 8 characters of its name, which
  // is where discovery addresses it whatever the length of the name.
  // The receiver may run before open_netbios has returned the endpoint.
  auto holder = std::make_shared<std::atomic<net::NetbiosEndpoint*>>(nullptr);
  eps.netbios = sim_.link().open_netbios(
      eps.iface, net::netbios_name(std::string_view(name).substr(0, 8)),
      [this, holder](const net::NetbiosName& from, const net::NetbiosName&, net::DatagramType,
                     std::span<const uint8_t> data) {
        if (!holder->load()) return;
        on_datagram(data,
                    [holder, from](std::vector<uint8_t> bytes) {
                      if (net::NetbiosEndpoint* e = holder->load()) e->send_unique(from, bytes);
                    },
                    false);
      },
      device_options());
  holder->store(eps.netbios.get());
  eps.netbios_holder = holder;
  if (eps.netbios->ok()) eps.netbios->join_group(net::netbios_name("BRELLOC"));
}

Device::Device(Simulator& sim, DeviceConfig config) : sim_(sim), config_(std::move(config)) {
  faults_ = config_.faults;
  if (config_.queries.empty()) config_.queries = family_queries(config_.family);
  for (uint32_t address : config_.addresses) {
    auto iface = sim_.interface_for(address);
    if (!iface) {
      errors_.push_back("no interface holds " + net::ipv4_text(address));
      continue;
    }
    auto eps = std::make_unique<Endpoints>();
    eps->iface = *iface;
    if (config_.netbios) {
      open_netbios(*eps, config_.name);
      if (!eps->netbios->ok()) errors_.push_back(eps->netbios->error());
    }
    if (config_.ipx) {
      for (uint16_t socket : kIpxSockets) {
        auto holder = std::make_shared<std::atomic<net::IpxEndpoint*>>(nullptr);
        auto ep = sim_.link().open_ipx(
            *iface, socket,
            [this, holder](const net::IpxAddress& from, std::span<const uint8_t> data) {
              net::IpxEndpoint* e = holder->load();
              if (!e) return;
              on_datagram(data, [e, from](std::vector<uint8_t> bytes) { e->send(from, bytes); }, true);
            },
            device_options());
        holder->store(ep.get());
        if (!ep->ok()) errors_.push_back(ep->error());
        eps->ipx.push_back(std::move(ep));
      }
    }
    endpoints_.push_back(std::move(eps));
  }
}

std::string Device::name() const {
  std::lock_guard<std::mutex> g(mu_);
  return config_.name;
}

void Device::take_name(const std::string& name) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (config_.name == name) return;
    config_.name = name;
  }
  if (!config_.netbios) return;
  for (auto& eps : endpoints_) {
    // The old name's socket goes first: the new one binds the same port.
    eps->netbios_holder->store(nullptr);
    eps->netbios.reset();
    open_netbios(*eps, name);
    if (!eps->netbios->ok()) {
      std::lock_guard<std::mutex> g(mu_);
      errors_.push_back(eps->netbios->error());
    }
  }
}

Device::~Device() { endpoints_.clear(); }

bool Device::attached() const {
  std::lock_guard<std::mutex> g(mu_);
  return errors_.empty() && !endpoints_.empty();
}

std::vector<std::string> Device::errors() const {
  std::lock_guard<std::mutex> g(mu_);
  return errors_;
}

Faults Device::faults() const {
  std::lock_guard<std::mutex> g(mu_);
  return faults_;
}

void Device::set_faults(const Faults& f) {
  std::lock_guard<std::mutex> g(mu_);
  faults_ = f;
}

void Device::on_datagram(std::span<const uint8_t> data, const std::function<void(std::vector<uint8_t>)>& answer,
                         bool over_ipx) {
  platform::ByteReader r(data);
  const uint16_t mark = r.u16le();
  if (!r.ok()) return;
  Request req;
  req.over_ipx = over_ipx;
  if (mark == kExtendedMark) {
    req.extended = true;
    req.cls = r.u8();
    req.byte3 = r.u8();
    req.length_field = r.u16le();
    req.sequence = r.u16le();
    req.command = r.u16le();
    r.skip(4);
    if (!r.ok()) {
      sim_.record({platform::now_ms(), name(), true, "dropped", 0, 0, 0, data.size(), "short extended header"});
      return;
    }
    const bool query = req.command == 121 || req.command == 129 || req.command == 131 ||
                       (req.command == 256 && over_ipx);
    if (query) {
      answer_query(req.command, req.cls, req.sequence, over_ipx, answer);
      return;
    }
  } else {
    req.command = mark;
    req.cls = r.u8();
    req.byte3 = r.u8();
    req.length_field = r.u16le();
    if (!r.ok()) {
      sim_.record({platform::now_ms(), name(), true, "dropped", 0, 0, 0, data.size(), "short plain header"});
      return;
    }
  }
  auto rest = r.rest();
  req.data.assign(rest.begin(), rest.end());
  handle_request(req, answer);
}

void Device::answer_query(uint16_t command, uint8_t cls, uint16_t sequence, bool over_ipx,
                          const std::function<void(std::vector<uint8_t>)>& answer) {
  const Faults f = faults();
  sim_.record({platform::now_ms(), name(), true, "query", command, cls, sequence, 14, ""});
  if (f.silent || f.silent_discovery) return;
  std::vector<uint8_t> out;
  if (command == 256) {
    if (config_.family != Family::Miravo) return;
    out = ipx_answer(cls, f.byte3, sequence, name());
  } else if (config_.old_form) {
    if (over_ipx || command != config_.queries.front()) return;
    out = old_answer(cls, f.byte3, name());
  } else {
    if (std::find(config_.queries.begin(), config_.queries.end(), command) == config_.queries.end()) return;
    out = extended_answer(cls, f.byte3, sequence, static_cast<uint16_t>(command + 1), config_.model_code,
                          name(), config_.firmware);
  }
  sim_.record({platform::now_ms(), name(), false, "answer", static_cast<uint16_t>(command == 256 ? 257 : command + 1),
               cls, sequence, out.size(), f.byte3 ? "byte 3 set" : ""});
  answer(std::move(out));
}

void Device::handle_request(const Request& req, const std::function<void(std::vector<uint8_t>)>& answer) {
  Faults f;
  {
    std::lock_guard<std::mutex> g(mu_);
    f = faults_;
    if (!f.silent && faults_.drop_requests > 0) --faults_.drop_requests;
  }
  LogEntry in{platform::now_ms(), name(), true, "request", req.command, req.cls, req.sequence,
              req.data.size() + (req.extended ? 14 : 6), ""};
  if (f.silent) {
    in.note = "silent";
    sim_.record(in);
    return;
  }
  if (f.drop_requests > 0) {
    in.note = "dropped";
    sim_.record(in);
    return;
  }
  sim_.record(in);
  std::optional<Handler> handler;
  if (auto it = config_.canned.find({req.command, req.cls}); it != config_.canned.end()) {
    handler = [data = it->second](Device&, const Request&) -> std::optional<Reply> { return Reply{0, data}; };
  } else {
    handler = sim_.handler_for(req.command, req.cls);
  }
  if (!handler) {
    sim_.record({platform::now_ms(), name(), false, "dropped", req.command, req.cls, req.sequence, 0, "no handler"});
    return;
  }
  std::optional<Reply> reply;
  {
    std::lock_guard<std::recursive_mutex> g(state_mu_);
    reply = (*handler)(*this, req);
  }
  if (!reply) return;
  if (f.oversize_reply > reply->data.size()) reply->data.resize(f.oversize_reply, 0xEE);
  const uint8_t status = f.reply_status ? f.reply_status : reply->status;

  std::vector<std::pair<std::vector<uint8_t>, std::string>> frames;
  auto real = req.extended ? extended_frame(req.cls, status, req.sequence, req.command, reply->data)
                           : plain_frame(req.command, req.cls, status, reply->data);
  std::vector<uint8_t> stray;
  std::string stray_note;
  if (req.extended && f.wrong_sequence) {
    stray = extended_frame(req.cls, status, static_cast<uint16_t>(req.sequence + 1), req.command, reply->data);
    stray_note = "wrong sequence";
  } else if (req.extended && f.command_zero) {
    stray = extended_frame(req.cls, status, req.sequence, 0, reply->data);
    stray_note = "command 0";
  } else if (!req.extended && f.wrong_command) {
    stray = plain_frame(static_cast<uint16_t>(req.command + 1), req.cls, status, reply->data);
    stray_note = "other command";
  }
  if (!stray.empty()) frames.emplace_back(stray, stray_note);
  if (stray.empty() || f.stray_before_reply) frames.emplace_back(real, "");
  if (f.duplicate_reply) frames.emplace_back(frames.back().first, "duplicate");
  for (auto& [bytes, note] : frames) {
    if (f.short_reply > 0 && bytes.size() > f.short_reply) {
      bytes.resize(f.short_reply);
      note += note.empty() ? "short" : ", short";
    }
    if (f.oversize_reply > 0) note += note.empty() ? "oversize" : ", oversize";
  }
  auto send_all = [this, frames, answer, req] {
    for (auto& [bytes, note] : frames) {
      sim_.record({platform::now_ms(), name(), false, "reply", req.command, req.cls, req.sequence, bytes.size(), note});
      answer(bytes);
    }
  };
  if (const uint64_t delay = std::max(f.reply_delay_ms, reply->delay_ms); delay > 0) {
    if (!sim_.defer(delay, send_all))
      sim_.record({platform::now_ms(), name(), false, "dropped", req.command, req.cls, req.sequence, 0, "stopping"});
  } else {
    send_all();
  }
}

// ---- Simulator ------------------------------------------------------------

Simulator::Simulator(net::Link& link) : link_(link), timers_(std::make_unique<platform::TimerQueue>()) {}

Simulator::~Simulator() {
  // The devices' receivers may still ask for late replies until the devices
  // are gone: the timers go first, and later requests find none.
  std::unique_ptr<platform::TimerQueue> timers;
  {
    std::lock_guard<std::mutex> g(timers_mu_);
    timers = std::move(timers_);
  }
  timers->cancel_all();
  timers.reset();
  devices_.clear();
}

bool Simulator::defer(uint64_t delay_ms, std::function<void()> fn) {
  std::lock_guard<std::mutex> g(timers_mu_);
  if (!timers_) return false;
  timers_->schedule(delay_ms, std::move(fn));
  return true;
}

void Simulator::add_segment(const net::Interface& segment) {
  std::lock_guard<std::mutex> g(mu_);
  segments_.push_back(segment);
}

std::optional<net::Interface> Simulator::interface_for(uint32_t address) {
  {
    std::lock_guard<std::mutex> g(mu_);
    for (auto seg : segments_) {
      if ((address & seg.netmask) == seg.network()) {
        seg.address = address;
        return seg;
      }
    }
    if (!segments_.empty()) return std::nullopt;
  }
  return net::interface_for(address);
}

Device& Simulator::add(DeviceConfig config) {
  auto dev = std::make_unique<Device>(*this, std::move(config));
  Device& ref = *dev;
  std::lock_guard<std::mutex> g(mu_);
  devices_.push_back(std::move(dev));
  return ref;
}

Device* Simulator::find(const std::string& name) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto& d : devices_)
    if (d->name() == name) return d.get();
  return nullptr;
}

std::vector<Device*> Simulator::devices() {
  std::lock_guard<std::mutex> g(mu_);
  std::vector<Device*> out;
  for (auto& d : devices_) out.push_back(d.get());
  return out;
}

void Simulator::add_handler(uint16_t command, uint8_t cls, Handler handler) {
  std::lock_guard<std::mutex> g(mu_);
  handlers_[{command, cls}] = std::move(handler);
}

std::optional<Handler> Simulator::handler_for(uint16_t command, uint8_t cls) {
  {
    std::lock_guard<std::mutex> g(mu_);
    auto it = handlers_.find({command, cls});
    if (it != handlers_.end()) return it->second;
  }
  std::lock_guard<std::mutex> g(registry_mu());
  auto it = registry().find({command, cls});
  if (it != registry().end()) return it->second;
  return std::nullopt;
}

std::vector<LogEntry> Simulator::log() const {
  std::lock_guard<std::mutex> g(mu_);
  return log_;
}

void Simulator::clear_log() {
  std::lock_guard<std::mutex> g(mu_);
  log_.clear();
}

void Simulator::record(LogEntry e) {
  std::function<void(const LogEntry&)> sink;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (logging_) log_.push_back(e);
    sink = sink_;
  }
  if (sink) {
    std::lock_guard<std::mutex> g(sink_mu_);
    sink(e);
  }
}

void Simulator::set_logging(bool on) {
  std::lock_guard<std::mutex> g(mu_);
  logging_ = on;
}

void Simulator::set_log_sink(std::function<void(const LogEntry&)> sink) {
  std::lock_guard<std::mutex> g(mu_);
  sink_ = std::move(sink);
}

}  // namespace brelloc_sim
