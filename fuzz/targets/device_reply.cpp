// Device replies, as print servers (or anything answering in their place)
// send them, through every read operation of the device management library.
//
// The input picks a device family and an operation, then gives the replies
// in turn: each is a little-endian u16 length and that many bytes (cut to
// the reply room the library offered); discovery and the devices'
// identification of themselves take their replies from the input too. Once they run out, every further
// exchange fails as a silent print server would. No operation may run past
// the caller's record (each record is exactly its size on the heap) and each
// answers one of the library's result codes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dm_reads.h"
#include "fuzz_check.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "registry.h"
#include "transport.h"

namespace {

// Device types as discovery reports them, one device each.
constexpr int16_t kTypes[] = {0, 1, 2, 3, 5, 6, 7, 8};

class ReplayTransport final : public kestrad::Transport {
 public:
  void load(const uint8_t* data, size_t size) {
    data_ = data;
    size_ = size;
    pos_ = 0;
  }
  int discover(int, int) override { return static_cast<int>(std::size(kTypes)); }
  std::vector<kestrad::DiscoveredDevice> list(uint16_t count) override {
    std::vector<kestrad::DiscoveredDevice> out;
    for (size_t i = 0; i < std::size(kTypes) && i < count; ++i)
      out.push_back({name_of(i), "", kTypes[i]});
    return out;
  }
  uint16_t send(const char*, uint16_t, uint8_t, const void*, uint16_t, void* reply,
                uint16_t* length) override {
    return answer(reply, length);
  }
  uint16_t send_ex(const char*, uint16_t, uint8_t, const void*, uint16_t, void* reply,
                   uint16_t* length, uint32_t, uint32_t) override {
    return answer(reply, length);
  }
  int remap(const char*, const char*) override { return 0; }

  static std::string name_of(size_t i) { return "FZ00000" + std::to_string(i); }

 private:
  uint16_t answer(void* reply, uint16_t* length) {
    if (size_ - pos_ < 2) {
      *length = 0;
      return 1;  // nothing answered
    }
    size_t n = data_[pos_] | (data_[pos_ + 1] << 8);
    pos_ += 2;
    n = std::min({n, size_ - pos_, size_t{*length}});
    if (n) std::memcpy(reply, data_ + pos_, n);
    pos_ += n;
    *length = static_cast<uint16_t>(n);
    return 0;
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

struct Setup {
  platform::FakeClock clock;
  ReplayTransport transport;
  Setup() {
    platform::set_clock(&clock);
    platform::registry::use_memory_hives(true);
    kestrad::set_transport(&transport);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup;
  if (size < 2) return 0;
  const auto& reads = dm_reads::read_exports();
  const auto& results = dm_reads::read_results();
  const std::string name = ReplayTransport::name_of(data[0] % std::size(kTypes));
  const dm_reads::Read& read = reads[data[1] % reads.size()];
  setup->transport.load(data + 2, size - 2);
  // Each input meets newly discovered devices, which identify themselves
  // from the input's first replies as they would on first contact.
  kestrad::manager().registry().clear();
  DMDiscoverBrellocs(0, 0);
  const int r = read.second(name.c_str());
  if (!results.count(r)) {
    std::fprintf(stderr, "%s on %s answered %d\n", read.first, name.c_str(), r);
    FUZZ_CHECK(results.count(r));
  }
  setup->clock.advance(100000);
  return 0;
}
