#include <algorithm>
#include <atomic>

#include "brelloc_sim.h"
#include "platform/bytes.h"

namespace brelloc_sim {

namespace net = platform::net;

namespace {

constexpr uint16_t kExtendedMark = 0xFFFF;
constexpr uint16_t kOldAnswerMark = 0x005C;
constexpr uint16_t kIpxSockets[] = {0x87B8, 0xE480};

// Reply and answer layouts, as the print servers send them, written into
// `out` (a buffer kept from one request to the next). The data is padded
// with 0xEE up to `padded` bytes.
void put_extended(std::vector<uint8_t>& out, uint8_t cls, uint8_t byte3, uint16_t sequence, uint16_t command,
                  std::span<const uint8_t> data, size_t padded = 0) {
  const size_t size = std::max(data.size(), padded);
  out.resize(14 + size);
  platform::ByteWriter w{std::span<uint8_t>(out)};
  w.u16le(kExtendedMark).u8(cls).u8(byte3).u16le(static_cast<uint16_t>(size));
  w.u16le(sequence).u16le(command).u32le(0).bytes(data);
  std::fill(out.begin() + 14 + static_cast<std::ptrdiff_t>(data.size()), out.end(), 0xEE);
}

void put_plain(std::vector<uint8_t>& out, uint16_t command, uint8_t cls, uint8_t byte3,
               std::span<const uint8_t> data, size_t padded = 0) {
  const size_t size = std::max(data.size(), padded);
  out.resize(6 + size);
  platform::ByteWriter w{std::span<uint8_t>(out)};
  w.u16le(command).u8(cls).u8(byte3).u16le(static_cast<uint16_t>(size)).bytes(data);
  std::fill(out.begin() + 6 + static_cast<std::ptrdiff_t>(data.size()), out.end(), 0xEE);
}

std::vector<uint8_t> extended_frame(uint8_t cls, uint8_t byte3, uint16_t sequence, uint16_t command,
                                    std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  put_extended(out, cls, byte3, sequence, command, data);
  return out;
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

// Handlers by (command, class), looked up on every request without a lock.
// A table once published is never changed nor freed before its owner: a
// change publishes a new table in place of the current one and keeps the old,
// so a reader never meets a table being built or one that is gone, and a
// handler replaced while it runs lives on. Handlers change a few times in a
// simulator's life (a module's registrations, a test's own), so the tables
// kept are few and small.
struct Simulator::HandlerTables {
  using Key = uint32_t;  // command << 8 | class
  using Table = std::vector<std::pair<Key, std::shared_ptr<const Handler>>>;  // sorted by key

  static Key key(uint16_t command, uint8_t cls) { return static_cast<Key>(command) << 8 | cls; }

  void put(uint16_t command, uint8_t cls, Handler handler) {
    std::lock_guard<std::mutex> g(mu);
    const Table* old = current.load(std::memory_order_relaxed);
    auto next = std::make_unique<Table>(old ? *old : Table{});
    const Key k = key(command, cls);
    auto h = std::make_shared<const Handler>(std::move(handler));
    auto it = std::lower_bound(next->begin(), next->end(), k, [](const auto& e, Key v) { return e.first < v; });
    if (it != next->end() && it->first == k)
      it->second = std::move(h);
    else
      next->emplace(it, k, std::move(h));
    current.store(next.get(), std::memory_order_release);
    kept.push_back(std::move(next));
  }

  const Handler* find(uint16_t command, uint8_t cls) const {
    const Table* t = current.load(std::memory_order_acquire);
    if (!t) return nullptr;
    const Key k = key(command, cls);
    auto it = std::lower_bound(t->begin(), t->end(), k, [](const auto& e, Key v) { return e.first < v; });
    return it != t->end() && it->first == k ? it->second.get() : nullptr;
  }

  std::mutex mu;  // serialises changes
  std::atomic<const Table*> current{nullptr};
  std::vector<std::unique_ptr<const Table>> kept;  // every table published
};

Simulator::HandlerTables& Simulator::process_handlers() {
  static HandlerTables handlers;
  return handlers;
}

void register_handler(uint16_t command, uint8_t cls, Handler handler) {
  Simulator::process_handlers().put(command, cls, std::move(handler));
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

// Where the answers to one request go: the sender on the NetBIOS endpoint the
// request came in on (its holder, owned by the receiver that made this), or
// the sender on an IPX endpoint.
struct Device::ReplyTo {
  const std::shared_ptr<std::atomic<net::NetbiosEndpoint*>>* netbios = nullptr;
  net::NetbiosName name{};
  net::IpxEndpoint* ipx = nullptr;
  net::IpxAddress ipx_from{};

  bool over_ipx() const { return ipx != nullptr; }
  void send(std::span<const uint8_t> bytes) const {
    if (ipx) {
      ipx->send(ipx_from, bytes);
    } else if (net::NetbiosEndpoint* e = (*netbios)->load()) {
      e->send_unique(name, bytes);
    }
  }
  // The same, for answers sent later: it holds what it needs.
  std::function<void(std::span<const uint8_t>)> kept() const {
    if (ipx) return [e = ipx, from = ipx_from](std::span<const uint8_t> bytes) { e->send(from, bytes); };
    return [holder = *netbios, to = name](std::span<const uint8_t> bytes) {
      if (net::NetbiosEndpoint* e = holder->load()) e->send_unique(to, bytes);
    };
  }
};

namespace {

// The buffers of one request in hand: its data and the frames of its answer.
struct RequestBuffers {
  Request req;
  std::vector<uint8_t> frame, stray;
};

// Each thread keeps the buffers it used, so that a request allocates nothing
// once its thread has handled one as large. A reply sent on the hub can hand
// this thread another request before the first is done: that one takes the
// next buffers.
class BuffersInHand {
 public:
  BuffersInHand() : kept_(kept()) {
    if (kept_.depth == kept_.stack.size()) kept_.stack.push_back(std::make_unique<RequestBuffers>());
    buffers_ = kept_.stack[kept_.depth++].get();
  }
  ~BuffersInHand() { --kept_.depth; }
  BuffersInHand(const BuffersInHand&) = delete;
  BuffersInHand& operator=(const BuffersInHand&) = delete;
  RequestBuffers& operator*() const { return *buffers_; }
  RequestBuffers* operator->() const { return buffers_; }

 private:
  struct Kept {
    std::vector<std::unique_ptr<RequestBuffers>> stack;
    size_t depth = 0;  // how many are in hand
  };
  // A plain pointer reads without the guard of a thread-local object,
  // which costs more than the rest of the lease; the object is made on
  // the thread's first request and goes with the thread.
  static Kept& kept() {
    thread_local Kept* k = nullptr;
    if (!k) {
      thread_local std::unique_ptr<Kept> owner = std::make_unique<Kept>();
      k = owner.get();
    }
    return *k;
  }
  Kept& kept_;
  RequestBuffers* buffers_;
};

net::EndpointOptions device_options() {
  net::EndpointOptions opts;
  opts.receive_broadcasts = true;
  opts.port = net::nbt_port();
  return opts;
}

void record_request(Device& d, bool incoming, const char* kind, const Request& req, size_t size,
                    std::string note = {}) {
  d.simulator().record({platform::now_ms(), d.name(), incoming, kind, req.command, req.cls, req.sequence, size,
                        std::move(note)});
}

// A reply frame's note in the log: the fault it shows.
std::string frame_note(const char* base, bool shortened, bool oversize) {
  std::string note = base;
  if (shortened) note += note.empty() ? "short" : ", short";
  if (oversize) note += note.empty() ? "oversize" : ", oversize";
  return note;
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
        ReplyTo to;
        to.netbios = &holder;
        to.name = from;
        on_datagram(data, to);
      },
      device_options());
  holder->store(eps.netbios.get());
  eps.netbios_holder = holder;
  if (eps.netbios->ok()) eps.netbios->join_group(net::netbios_name("BRELLOC"));
}

Device::Device(Simulator& sim, DeviceConfig config) : sim_(sim), config_(std::move(config)) {
  faults_ = config_.faults;
  faulty_ = !(faults_ == Faults{});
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
              ReplyTo to;
              to.ipx = holder->load();
              if (!to.ipx) return;
              to.ipx_from = from;
              on_datagram(data, to);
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
  faulty_.store(!(f == Faults{}), std::memory_order_release);
}

Faults Device::faults_for(bool command_request) {
  if (!faulty_.load(std::memory_order_acquire)) return Faults{};
  std::lock_guard<std::mutex> g(mu_);
  const Faults f = faults_;
  if (command_request && !f.silent && faults_.drop_requests > 0) {
    --faults_.drop_requests;
    if (faults_ == Faults{}) faulty_.store(false, std::memory_order_release);
  }
  return f;
}

void Device::on_datagram(std::span<const uint8_t> data, const ReplyTo& to) {
  platform::ByteReader r(data);
  const uint16_t mark = r.u16le();
  if (!r.ok()) return;
  BuffersInHand buffers;
  Request& req = buffers->req;
  req.over_ipx = to.over_ipx();
  req.extended = mark == kExtendedMark;
  req.sequence = 0;
  if (req.extended) {
    req.cls = r.u8();
    req.byte3 = r.u8();
    req.length_field = r.u16le();
    req.sequence = r.u16le();
    req.command = r.u16le();
    r.skip(4);
    if (!r.ok()) {
      if (sim_.recording())
        sim_.record({platform::now_ms(), name(), true, "dropped", 0, 0, 0, data.size(), "short extended header"});
      return;
    }
    const bool query = req.command == 121 || req.command == 129 || req.command == 131 ||
                       (req.command == 256 && req.over_ipx);
    if (query) {
      answer_query(req.command, req.cls, req.sequence, to);
      return;
    }
  } else {
    req.command = mark;
    req.cls = r.u8();
    req.byte3 = r.u8();
    req.length_field = r.u16le();
    if (!r.ok()) {
      if (sim_.recording())
        sim_.record({platform::now_ms(), name(), true, "dropped", 0, 0, 0, data.size(), "short plain header"});
      return;
    }
  }
  auto rest = r.rest();
  req.data.assign(rest.begin(), rest.end());
  handle_request(req, to, buffers->frame, buffers->stray);
}

void Device::answer_query(uint16_t command, uint8_t cls, uint16_t sequence, const ReplyTo& to) {
  const Faults f = faults_for(false);
  const std::string me = name();
  const bool recording = sim_.recording();
  if (recording) sim_.record({platform::now_ms(), me, true, "query", command, cls, sequence, 14, ""});
  if (f.silent || f.silent_discovery) return;
  std::vector<uint8_t> out;
  if (command == 256) {
    if (config_.family != Family::Miravo) return;
    out = ipx_answer(cls, f.byte3, sequence, me);
  } else if (config_.old_form) {
    if (to.over_ipx() || command != config_.queries.front()) return;
    out = old_answer(cls, f.byte3, me);
  } else {
    if (std::find(config_.queries.begin(), config_.queries.end(), command) == config_.queries.end()) return;
    out = extended_answer(cls, f.byte3, sequence, static_cast<uint16_t>(command + 1), config_.model_code, me,
                          config_.firmware);
  }
  if (recording)
    sim_.record({platform::now_ms(), me, false, "answer", static_cast<uint16_t>(command == 256 ? 257 : command + 1),
                 cls, sequence, out.size(), f.byte3 ? "byte 3 set" : ""});
  to.send(out);
}

void Device::handle_request(const Request& req, const ReplyTo& to, std::vector<uint8_t>& reply_frame,
                            std::vector<uint8_t>& stray_frame) {
  const Faults f = faults_for(true);
  const bool recording = sim_.recording();
  const size_t size_in = req.data.size() + (req.extended ? 14 : 6);
  if (f.silent || f.drop_requests > 0) {
    if (recording) record_request(*this, true, "request", req, size_in, f.silent ? "silent" : "dropped");
    return;
  }
  if (recording) record_request(*this, true, "request", req, size_in);

  // The reply's data: a fixed reply of the device's, else its handler's.
  std::span<const uint8_t> data;
  uint8_t status = 0;
  uint64_t delay_ms = f.reply_delay_ms;
  std::optional<Reply> reply;
  if (auto it = config_.canned.find({req.command, req.cls}); it != config_.canned.end()) {
    data = it->second;
  } else if (const Handler* handler = sim_.find_handler(req.command, req.cls)) {
    {
      std::lock_guard<std::recursive_mutex> g(state_mu_);
      reply = (*handler)(*this, req);
    }
    if (!reply) return;
    data = reply->data;
    status = reply->status;
    delay_ms = std::max(delay_ms, reply->delay_ms);
  } else {
    if (recording) record_request(*this, false, "dropped", req, 0, "no handler");
    return;
  }
  if (f.reply_status) status = f.reply_status;

  // The frames that go out: the reply, a malformed one in its place or
  // before it, a duplicate.
  auto build = [&](std::vector<uint8_t>& out, uint16_t command, uint16_t sequence) {
    if (req.extended)
      put_extended(out, req.cls, status, sequence, command, data, f.oversize_reply);
    else
      put_plain(out, command, req.cls, status, data, f.oversize_reply);
  };
  const char* stray_note = nullptr;
  if (req.extended && f.wrong_sequence) {
    build(stray_frame, req.command, static_cast<uint16_t>(req.sequence + 1));
    stray_note = "wrong sequence";
  } else if (req.extended && f.command_zero) {
    build(stray_frame, 0, req.sequence);
    stray_note = "command 0";
  } else if (!req.extended && f.wrong_command) {
    build(stray_frame, static_cast<uint16_t>(req.command + 1), req.sequence);
    stray_note = "other command";
  }
  struct Frame {
    std::span<const uint8_t> bytes;
    const char* note;
    bool shortened = false;
  } frames[3];
  size_t count = 0;
  if (stray_note) frames[count++] = {stray_frame, stray_note};
  if (!stray_note || f.stray_before_reply) {
    build(reply_frame, req.command, req.sequence);
    frames[count++] = {reply_frame, ""};
  }
  if (f.duplicate_reply) {
    frames[count] = {frames[count - 1].bytes, "duplicate"};
    ++count;
  }
  for (size_t i = 0; i < count; ++i) {
    if (f.short_reply > 0 && frames[i].bytes.size() > f.short_reply) {
      frames[i].bytes = frames[i].bytes.first(f.short_reply);
      frames[i].shortened = true;
    }
  }
  const bool oversize = f.oversize_reply > 0;

  if (delay_ms == 0) {
    for (size_t i = 0; i < count; ++i) {
      if (recording)
        record_request(*this, false, "reply", req, frames[i].bytes.size(),
                       frame_note(frames[i].note, frames[i].shortened, oversize));
      to.send(frames[i].bytes);
    }
    return;
  }
  // A late answer goes from the timers, with copies of its frames.
  std::vector<std::pair<std::vector<uint8_t>, std::string>> later;
  for (size_t i = 0; i < count; ++i)
    later.emplace_back(std::vector<uint8_t>(frames[i].bytes.begin(), frames[i].bytes.end()),
                       frame_note(frames[i].note, frames[i].shortened, oversize));
  // What the log of the reply names: the request without its data.
  const Request head{req.extended, req.command, req.cls, req.byte3, req.length_field, req.sequence, {}, req.over_ipx};
  auto send_later = [this, later = std::move(later), send = to.kept(), head] {
    for (auto& [bytes, note] : later) {
      if (sim_.recording()) record_request(*this, false, "reply", head, bytes.size(), note);
      send(bytes);
    }
  };
  if (!sim_.defer(delay_ms, std::move(send_later)) && recording)
    record_request(*this, false, "dropped", req, 0, "stopping");
}

// ---- Simulator ------------------------------------------------------------

Simulator::Simulator(net::Link& link)
    : link_(link), timers_(std::make_unique<platform::TimerQueue>()), handlers_(std::make_unique<HandlerTables>()) {}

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
  handlers_->put(command, cls, std::move(handler));
}

const Handler* Simulator::find_handler(uint16_t command, uint8_t cls) const {
  if (const Handler* h = handlers_->find(command, cls)) return h;
  return process_handlers().find(command, cls);
}

std::optional<Handler> Simulator::handler_for(uint16_t command, uint8_t cls) {
  if (const Handler* h = find_handler(command, cls)) return *h;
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
  recording_.store(logging_ || sink_, std::memory_order_release);
}

void Simulator::set_log_sink(std::function<void(const LogEntry&)> sink) {
  std::lock_guard<std::mutex> g(mu_);
  sink_ = std::move(sink);
  recording_.store(logging_ || sink_, std::memory_order_release);
}

}  // namespace brelloc_sim
