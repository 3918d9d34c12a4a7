// The firmware exports of the DM API against simulated print servers: the
// device side of the simulator with its firmware loader, behind the
// library's transport seam, on the fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "device_model.h"
#include "packed.h"
#include "../src/registry.h"
#include "../src/transport.h"
#include "firmware_loader.h"
#include "kestrad.h"
#include "platform/clock.h"
#include "temp_dir.h"
#include "update_file_builder.h"

namespace {

namespace fs = std::filesystem;
namespace mgmt = brelloc_sim::mgmt;
namespace loader = brelloc_sim::firmware;
using kestrad::test_files::FirstGenerationFile;

// One simulated print server: its management side and its firmware loader.
struct SimServer {
  std::unique_ptr<mgmt::DeviceModel> model;
  std::unique_ptr<loader::FirmwareLoader> fw;
  int16_t type = 0;
  // Fake-clock milliseconds. Until this moment exchange() asks neither the loader nor the model,
  // so a try just runs into its timeout. Zero lets the server answer from the start.
  uint64_t silent_until = 0;  // the loader's restart
  // Set when exchange() has copied the programmed version into the model. It is not reset, so the
  // copy happens at most once per server, even if a test updates the server a second time.
  bool version_taken = false;
};

// Holds the simulated servers by name and answers the library in process. Both send variants end
// in exchange(), which spends time only by sleeping on the fake clock, so timeouts and restarts
// run in simulated time.
class UpdateTransport final : public kestrad::Transport {
 public:
  // Registers one server and returns a reference to it. The reference stays valid while more
  // servers are added, because std::map does not move its elements.
  SimServer& add(mgmt::DeviceConfig c, int16_t type, loader::LoaderFamily family,
                 loader::LoaderSettings settings = {}) {
    // The name has to be used as key and stored in order_ before c is moved into the model below;
    // afterwards c.name may be empty.
    auto& s = servers_[c.name];
    order_.push_back(c.name);
    s.model = std::make_unique<mgmt::DeviceModel>(std::move(c));
    s.fw = std::make_unique<loader::FirmwareLoader>(family, std::move(settings));
    s.type = type;
    return s;
  }
  // at() throws for a name that was not added. Indexing with [] would instead create a server
  // whose model and fw are null.
  SimServer& server(const std::string& name) { return servers_.at(name); }

  int discover(int, int) override { return static_cast<int>(order_.size()); }
  // Reports servers in the order they were added, stopping at count entries. Names are cut to nine
  // characters; the eight-character names used in these tests pass through whole.
  std::vector<kestrad::DiscoveredDevice> list(uint16_t count) override {
    std::vector<kestrad::DiscoveredDevice> out;
    for (const auto& name : order_) {
      if (out.size() == count) break;
      out.push_back({name.substr(0, 9), "", servers_.at(name).type});
    }
    return out;
  }
  // Uses a timeout of 2 seconds and 3 tries, so a silent server costs the caller 6 seconds of fake
  // time before the call returns 1.
  uint16_t send(const char* name, uint16_t command, uint8_t cls, const void* request,
                uint16_t request_length, void* reply, uint16_t* reply_length) override {
    return exchange(name, command, cls, request, request_length, reply, reply_length, 2, 3);
  }
  uint16_t send_ex(const char* name, uint16_t command, uint8_t cls, const void* request,
                   uint16_t request_length, void* reply, uint16_t* reply_length, uint32_t timeout_s,
                   uint32_t tries) override {
    return exchange(name, command, cls, request, request_length, reply, reply_length, timeout_s,
                    tries);
  }
  int remap(const char*, const char*) override { return 0; }

 private:
  // Returns 0 with the reply copied, 1 for an unknown name or when no try was answered in time,
  // and 2 when the answer does not fit the caller's buffer. reply_length carries the buffer size
  // in and the reply's size out.
  uint16_t exchange(const char* name, uint16_t command, uint8_t cls, const void* request,
                    uint16_t request_length, void* reply, uint16_t* reply_length,
                    uint32_t timeout_s, uint32_t tries) {
    // The capacity must be read before the length is zeroed. Zeroing it here means that each
    // failing return leaves a reply length of 0.
    const uint16_t capacity = *reply_length;
    *reply_length = 0;
    // find() makes an unknown name an ordinary result of the call, returned at once without
    // spending fake time.
    auto it = servers_.find(name);
    if (it == servers_.end()) return 1;
    SimServer& s = it->second;
    const std::span<const uint8_t> req(static_cast<const uint8_t*>(request), request_length);
    // Widened to 64 bits before the multiplication, so that a large timeout in seconds cannot
    // overflow when turned into milliseconds.
    const uint64_t per_try = uint64_t{timeout_s} * 1000;
    // A try that gets no timely answer is repeated with the same request. The loader handles it
    // again each time, so a request whose reply came too late has already had its effect on the
    // device side.
    for (uint32_t t = 0; t < tries; ++t) {
      std::optional<std::vector<uint8_t>> answer;
      uint64_t delay = 0;
      if (platform::now_ms() >= s.silent_until) {
        // The loader is asked first, and the model sees just those commands the loader declares
        // not to be firmware. With neither a reply nor that verdict, answer stays empty and the
        // try times out.
        const loader::LoaderAnswer a = s.fw->handle(command, cls, req);
        if (a.kind == loader::LoaderAnswer::Kind::Reply) {
          answer = a.reply;
          delay = a.delay_ms;
        } else if (a.kind == loader::LoaderAnswer::Kind::NotFirmware) {
          answer = s.model->handle(command, cls, req);
          // A reset reaches the model as an ordinary command, and its answer is still delivered;
          // the silence starts with the next try or request. The length check guards the two bytes
          // read below.
          if (answer && command == 23 && cls == 21 && request_length >= 2) {
            // The value is sent low byte first: the bytes 3, 0 give 3.
            const uint16_t value = static_cast<uint16_t>(req[0] | req[1] << 8);
            // on_reset() turns the value into a length of silence. If it gives 20000 at time 1000,
            // requests before 21000 go unanswered.
            s.silent_until = platform::now_ms() + s.fw->on_reset(value);
          }
        }
      }
      // A delay equal to the timeout still counts as in time. With 2 seconds per try, a reply
      // after 2000 ms arrives, while one after 2001 ms is dropped and the try costs the full 2000
      // ms.
      if (answer && delay <= per_try) {
        platform::sleep_ms(delay);
        // Checked before the copy, so an answer that is too large leaves the caller's buffer
        // untouched and the reply length at 0.
        if (answer->size() > capacity) return 2;
        std::memcpy(reply, answer->data(), answer->size());
        *reply_length = static_cast<uint16_t>(answer->size());
        // A print server runs the firmware it was given.
        if (auto v = s.fw->programmed_version(); v && !s.version_taken) {
          // From here on a status query answered by the model shows the new version, which the
          // tests read back after an update.
          s.model->set_firmware(*v);
          s.version_taken = true;
        }
        return 0;
      }
      platform::sleep_ms(per_try);
    }
    return 1;
  }

  std::map<std::string, SimServer> servers_;
  // Kept beside the map because the map iterates by name, while discovery reports the servers in
  // the order of add().
  std::vector<std::string> order_;
};

mgmt::DeviceConfig device(const std::string& name, mgmt::SimFamily family, uint8_t model_code,
                          const std::string& firmware = "V05.30a") {
  mgmt::DeviceConfig c;
  c.name = name;
  c.family = family;
  c.model_code = model_code;
  c.firmware = firmware;
  c.reset_silence_ms = 5000;
  return c;
}

// Every progress report the callback received.
struct Reports {
  // Copies, since the record behind the pointer belongs to the procedure and may change between
  // reports.
  std::vector<DMUpdateProgress> seen;
  // Kept for comparison with the caller's record. They are not to be dereferenced after the
  // callback has returned.
  std::vector<const DMUpdateProgress*> addresses;
  std::vector<uint32_t> messages;
  uint32_t cancel_at_done = 0;  // answer 1 once this much is done (0: never)

  // Static, because the API takes a plain function and hands the context pointer back; the tests
  // pass their Reports object as that context. Returning 1 asks for a cancel, 0 lets the update go
  // on.
  static uint32_t proc(void* context, uint32_t message, DMUpdateProgress* p) {
    auto* self = static_cast<Reports*>(context);
    self->seen.push_back(*p);
    self->addresses.push_back(p);
    self->messages.push_back(message);
    // The first operand keeps the default 0 from cancelling at once, as any doneBytes is at least
    // 0.
    return self->cancel_at_done && p->doneBytes >= self->cancel_at_done ? 1 : 0;
  }
};

// The registry and the transport are global to the library, so the fixture empties and sets them
// around each test. Otherwise print servers discovered by one test would be known to the next.
class FirmwareDmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrad::manager().registry().clear();
    kestrad::set_transport(&net);
  }
  void TearDown() override {
    kestrad::manager().registry().clear();
    // The library holds a plain pointer to net, a member of this fixture, so it has to be taken
    // back before the fixture is destroyed.
    kestrad::set_transport(nullptr);
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return kestrad::test_files::write_file(dir_ / name, bytes).string();
  }
  // Tests call this after their last add(). Since the timeout and wait arguments have no effect on
  // this transport, it finds all servers added so far.
  void discover() { ASSERT_EQ(DMDiscoverBrellocs(0, 0), 0); }

  platform::ScopedFakeClock clock;
  UpdateTransport net;
  kestrad::test_files::TempDir tmp_{"kestrad-fwdm"};
  // Must stay below tmp_, as members are initialised in declaration order and this one reads
  // tmp_'s path.
  const fs::path dir_ = tmp_.path();
};

// A first-generation print server's flash directory, ended by 0x8023.
void seed_directory(mgmt::DeviceConfig& c) {
  // The order counts: the end record comes last, and each record carries 34 zero bytes as its
  // data.
  for (uint16_t type : {0x8000, 0x8010, 0x8021, 0x8022, 0xC000, 0xC001, 0x8023}) {
    c.records.push_back({0x50, type, std::vector<uint8_t>(34, 0)});
  }
}

TEST_F(FirmwareDmTest, UpdateFileGetInfoReadsTheVersionOfAnyFamily) {
  // Three formats carry their version in the same readable form, so one set of expectations serves
  // all of them.
  for (uint16_t magic : {0x2BAD, 0xDEAD, 0xB055}) {
    SCOPED_TRACE(magic);
    const auto path = write("f.bin", kestrad::test_files::simple_file(magic, 300, "V05.30a"));
    DMUpdateFileInfo info{};
    info.size = 36;
    ASSERT_EQ(DMUpdateFileGetInfo(path.c_str(), &info), 0);
    EXPECT_EQ(by_value(info.major), 5u);
    EXPECT_EQ(by_value(info.minor), 30u);
    // 97 is the character code of the letter a that ends V05.30a.
    EXPECT_EQ(by_value(info.letter), 97u);
    EXPECT_STREQ(info.szVersion, "V05.30a");
  }
  const auto other = write("other.bin", kestrad::test_files::simple_file(0x1234, 300));
  DMUpdateFileInfo info{};
  // A non-zero pattern makes a write of zeros visible too when the record is compared after the
  // refused file.
  std::memset(&info, 0x5A, sizeof info);
  const DMUpdateFileInfo before = info;
  EXPECT_EQ(DMUpdateFileGetInfo(other.c_str(), &info), 22);
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0) << "left unchanged";
  EXPECT_EQ(DMUpdateFileGetInfo((dir_ / "absent").c_str(), &info), 22);
  EXPECT_EQ(DMUpdateFileGetInfo(nullptr, &info), 6);
  EXPECT_EQ(DMUpdateFileGetInfo(other.c_str(), nullptr), 6);
}

TEST_F(FirmwareDmTest, ValidateUpdateFileChecksTheFamilysFormat) {
  auto fg = device("PRFG0001", mgmt::SimFamily::FirstGen, 1);
  net.add(fg, 1, loader::LoaderFamily::FirstGeneration);
  net.add(device("PRMI0001", mgmt::SimFamily::Miravo, 3), 2, loader::LoaderFamily::Miravo);
  net.add(device("PRDU0001", mgmt::SimFamily::Dunmar, 6), 3, loader::LoaderFamily::Dunmar);
  net.add(device("PROS0001", mgmt::SimFamily::Ostrana, 9), 6, loader::LoaderFamily::Ostrana);
  net.add(device("PRPE0001", mgmt::SimFamily::Peskel, 16), 7, loader::LoaderFamily::Dunmar);
  discover();

  FirstGenerationFile good;
  good.sections = {{0xC000, 3, 2, 1, 100}};
  // Just the 16-bit count at offset 910 is changed, to 89, and the rest equals the good file. The
  // refusal therefore comes from the count.
  auto too_many = good.build();
  kestrad::test_files::put16(too_many, 910, 89);
  const auto fg_file = write("BFLASH.BRL", good.build());
  const auto fg_bad = write("bad.brl", too_many);
  const auto miravo = write("QBMRV.UPD", kestrad::test_files::simple_file(0xDEAD, 500));
  const auto dunmar = write("BRELLOC.FW", kestrad::test_files::simple_file(0x2BAD, 500));
  const auto ostrana = write("UPDATE.ZUL", kestrad::test_files::simple_file(0xB055, 500));
  struct Case {
    const char* name;
    const std::string* file;
    int expected;
  };
  // The rows point to the path strings above, which have to outlive the table. Each server meets a
  // file of its own format and at least one of another; PRPE0001 accepts the Dunmar file.
  const std::vector<Case> cases = {
      {"PRFG0001", &fg_file, 0},  {"PRFG0001", &fg_bad, 22}, {"PRFG0001", &miravo, 22},
      {"PRMI0001", &miravo, 0},   {"PRMI0001", &dunmar, 22}, {"PRDU0001", &dunmar, 0},
      {"PRDU0001", &ostrana, 22}, {"PROS0001", &ostrana, 0}, {"PROS0001", &dunmar, 22},
      {"PRPE0001", &dunmar, 0},   {"PRPE0001", &miravo, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + *c.file);
    EXPECT_EQ(DMValidateUpdateFile(c.name, c.file->c_str()), c.expected);
  }
  EXPECT_EQ(DMValidateUpdateFile(nullptr, dunmar.c_str()), 6);
  EXPECT_EQ(DMValidateUpdateFile("PRDU0001", nullptr), 6);
  // An unknown name gives 4 even with a good file. Names are compared with their case, so the
  // lower-case spelling of a known server counts as unknown.
  EXPECT_EQ(DMValidateUpdateFile("PRXX0001", dunmar.c_str()), 4);
  EXPECT_EQ(DMValidateUpdateFile("prdu0001", dunmar.c_str()), 4);
}

TEST_F(FirmwareDmTest, UpdateArgumentsAreCheckedBeforeAnythingIsSent) {
  net.add(device("PRDU0001", mgmt::SimFamily::Dunmar, 6), 3, loader::LoaderFamily::Dunmar);
  discover();
  const auto file = write("BRELLOC.FW", kestrad::test_files::simple_file(0x2BAD, 500));
  // The callback may be null, but the name, the file and this record are required. Missing ones
  // give 6, an unknown server 4 and a file of another family 22.
  DMUpdateProgress p{};
  p.size = 24;
  EXPECT_EQ(DMUpdateBrelloc(nullptr, file.c_str(), nullptr, nullptr, 1050, &p), 6);
  EXPECT_EQ(DMUpdateBrelloc("PRDU0001", nullptr, nullptr, nullptr, 1050, &p), 6);
  EXPECT_EQ(DMUpdateBrelloc("PRDU0001", file.c_str(), nullptr, nullptr, 1050, nullptr), 6);
  EXPECT_EQ(DMUpdateBrelloc("PRNONE01", file.c_str(), nullptr, nullptr, 1050, &p), 4);
  const auto wrong = write("UPDATE.ZUL", kestrad::test_files::simple_file(0xB055, 500));
  EXPECT_EQ(DMUpdateBrelloc("PRDU0001", wrong.c_str(), nullptr, nullptr, 1050, &p), 22);
  // Neither side may have noticed the refused calls: the model counts no such command and the
  // loader holds no block.
  EXPECT_EQ(net.server("PRDU0001").model->count(56, 25), 0u);
  EXPECT_EQ(net.server("PRDU0001").fw->image().blocks, 0u);
}

// The loader family is kept apart from the device family because the Peskel row runs on the Dunmar
// loader.
struct FamilyCase {
  const char* name;
  mgmt::SimFamily family;
  uint8_t model_code;
  int16_t type;
  loader::LoaderFamily loader_family;
  uint16_t magic;
};

TEST_F(FirmwareDmTest, EveryFamilyIsUpdatedWithProgressThroughTheCallback) {
  const std::vector<FamilyCase> cases = {
      {"PRMI0001", mgmt::SimFamily::Miravo, 4, 2, loader::LoaderFamily::Miravo, 0xDEAD},
      {"PRDU0001", mgmt::SimFamily::Dunmar, 8, 5, loader::LoaderFamily::Dunmar, 0x2BAD},
      {"PROS0001", mgmt::SimFamily::Ostrana, 9, 6, loader::LoaderFamily::Ostrana, 0xB055},
      {"PRPE0001", mgmt::SimFamily::Peskel, 17, 8, loader::LoaderFamily::Dunmar, 0x2BAD},
  };
  loader::LoaderSettings miravo_settings;
  // Just the Miravo loader goes silent here, for 20 seconds. That is longer than the 6 seconds one
  // plain send() waits, so the update has to keep trying.
  miravo_settings.silent_after_restart_ms = 20000;
  for (const FamilyCase& c : cases) {
    net.add(device(c.name, c.family, c.model_code, "V05.30a"), c.type, c.loader_family,
            c.loader_family == loader::LoaderFamily::Miravo ? miravo_settings
                                                            : loader::LoaderSettings{});
  }
  discover();
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The version differs from the V05.30a the servers start with, so the status check at the end
    // can tell a fresh reading from a remembered one.
    const auto bytes = kestrad::test_files::simple_file(c.magic, 10'000, "V05.40b");
    const auto file = write(std::string(c.name) + ".bin", bytes);
    Reports reports;
    DMUpdateProgress p{};
    p.size = 24;
    ASSERT_EQ(DMUpdateBrelloc(c.name, file.c_str(), &Reports::proc, &reports, 1050, &p), 0);
    EXPECT_EQ(by_value(p.result), 0u);
    EXPECT_EQ(by_value(p.totalBytes), 10'000u);
    EXPECT_EQ(by_value(p.doneBytes), 10'000u);
    EXPECT_EQ(net.server(c.name).fw->image().file, bytes);
    ASSERT_FALSE(reports.seen.empty());
    for (size_t i = 0; i < reports.seen.size(); ++i) {
      EXPECT_EQ(reports.messages[i], 1050u);
      EXPECT_NE(reports.addresses[i], &p) << "the procedure's own record, not the caller's";
      EXPECT_EQ(reports.seen[i].size, 24u);
      EXPECT_EQ(reports.seen[i].totalBytes, 10'000u);
      EXPECT_LE(reports.seen[i].doneBytes, reports.seen[i].totalBytes);
    }
    // The print server now runs the new firmware, and the library reads it anew.
    DMBrellocStatus status{};
    status.size = 150;
    ASSERT_EQ(DMGetBrellocStatus(c.name, &status), 0);
    EXPECT_STREQ(status.szAppVersion, "V05.40b");
  }
}

TEST_F(FirmwareDmTest, FirstGenerationUpdateThroughTheRecordStore) {
  auto c = device("PRCOLVY1", mgmt::SimFamily::FirstGen, 2, "V03.10a");
  // Has to come before add(), which takes its own copy of the configuration.
  seed_directory(c);
  loader::LoaderSettings s;
  s.silent_after_restart_ms = 40000;
  s.program_ms = 20000;
  net.add(c, 1, loader::LoaderFamily::FirstGeneration, s);
  discover();

  FirstGenerationFile f;
  f.fixed = {{0x8000, 0, 2}};
  // The third number selects the network: 2 for Ethernet, 4 for token ring. The last one is the
  // length of the section in bytes.
  f.sections = {{0x8010, 1, 2, 1, 1500}, {0xC000, 3, 4, 1, 700}, {0xC001, 3, 2, 2, 900}};
  const auto bytes = f.build();
  const auto file = write("BFLASH.BRL", bytes);
  Reports reports;
  DMUpdateProgress p{};
  p.size = 24;
  ASSERT_EQ(DMUpdateBrelloc("PRCOLVY1", file.c_str(), &Reports::proc, &reports, 1050, &p), 0);
  EXPECT_EQ(by_value(p.result), 0u);
  const auto& img = net.server("PRCOLVY1").fw->image();
  ASSERT_EQ(img.sections.size(), 2u);  // the token-ring section is not sent
  // Section data starts at offset 2506, in header order. The first section fills 1500 bytes from
  // there, the token-ring section the next 700, and the last one the final 900 bytes of the file.
  EXPECT_EQ(img.sections[0].second,
            std::vector<uint8_t>(bytes.begin() + 2506, bytes.begin() + 2506 + 1500));
  EXPECT_EQ(img.sections[1].second, std::vector<uint8_t>(bytes.end() - 900, bytes.end()));
  EXPECT_TRUE(img.programmed);
  // The flash-list records are on the print server.
  auto& store = net.server("PRCOLVY1").model->store();
  ASSERT_NE(store.find(0x50, 0x0202), nullptr);
  // Low byte first, these bytes read 0x0204, the number of one of the two records looked up below.
  EXPECT_EQ(*store.find(0x50, 0x0202), (std::vector<uint8_t>{0x04, 0x02}));
  ASSERT_NE(store.find(0x50, 0x0203), nullptr);
  ASSERT_NE(store.find(0x50, 0x0204), nullptr);
  EXPECT_EQ(net.server("PRCOLVY1").model->last_reset_value(), 1);
}

TEST_F(FirmwareDmTest, NullCallbackAndCancelThroughTheCallback) {
  net.add(device("PRDU0001", mgmt::SimFamily::Dunmar, 6), 3, loader::LoaderFamily::Dunmar);
  net.add(device("PRMI0001", mgmt::SimFamily::Miravo, 3), 2, loader::LoaderFamily::Miravo);
  auto fg = device("PRSENDR1", mgmt::SimFamily::FirstGen, 1);
  seed_directory(fg);
  net.add(fg, 1, loader::LoaderFamily::FirstGeneration);
  discover();
  FirstGenerationFile f;
  f.sections = {{0xC000, 3, 2, 1, 1000}};
  const auto fg_file = write("BFLASH.BRL", f.build());
  const auto dunmar = write("BRELLOC.FW", kestrad::test_files::simple_file(0x2BAD, 3000));
  const auto miravo = write("QBMRV.UPD", kestrad::test_files::simple_file(0xDEAD, 3000));

  // The size field stays 0 in this test, and the updates are still expected to return 0.
  DMUpdateProgress p{};
  EXPECT_EQ(DMUpdateBrelloc("PRDU0001", dunmar.c_str(), nullptr, nullptr, 1050, &p), 0);
  EXPECT_EQ(DMUpdateBrelloc("PRMI0001", miravo.c_str(), nullptr, nullptr, 1050, &p), 0);
  EXPECT_EQ(DMUpdateBrelloc("PRSENDR1", fg_file.c_str(), nullptr, nullptr, 1050, &p), 0);

  // Both servers have just completed an update, so this also covers a second transfer to the same
  // server. The first-generation server is left out, as its procedure ignores a cancel.
  for (const char* name : {"PRDU0001", "PRMI0001"}) {
    SCOPED_TRACE(name);
    Reports cancel;
    // With blocks of 400 bytes the reports run 0, 400, 800, 1200, so the cancel falls after the
    // third block, well before the end of the 3000-byte file.
    cancel.cancel_at_done = 1200;
    // Cleared so that the result 5 checked below must come from this call.
    p = {};
    const auto& file = std::string(name) == "PRDU0001" ? dunmar : miravo;
    EXPECT_EQ(DMUpdateBrelloc(name, file.c_str(), &Reports::proc, &cancel, 1050, &p), 2);
    EXPECT_EQ(by_value(p.result), 5u);
  }
}

}  // namespace
