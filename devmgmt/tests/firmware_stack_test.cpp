// Firmware updates through the whole stack: the DM API, the transport
// library and the simulated print servers with their firmware loaders on the
// in-process hub, on the fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "firmware_module.h"
#include "sim_fixture.h"
#include "temp_dir.h"
#include "update_file_builder.h"

namespace kestrad_test {
namespace {

namespace fs = std::filesystem;
using kestrad::test_files::FirstGenerationFile;

// Runs firmware updates from the public DM call down to the simulated print server and compares
// what the loader kept with the file that was sent. Each test adds its devices, runs discovery so
// that the library knows them, writes an update file into the temporary directory and passes it to
// DMUpdateBrelloc. Success is judged by the loader's image, failure by both the return code and
// the progress record. The simulator's log, stamped by the fake clock, shows the requests and the
// waits between them.
class FirmwareStackTest : public KestradTest {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return kestrad::test_files::write_file(dir_ / name, bytes).string();
  }
  // The name must belong to a device already added, since the result of find is dereferenced
  // directly. Settings changed through the returned reference have to be in place before the
  // update they are meant for.
  brelloc_sim::firmware::FirmwareLoader& loader(const std::string& name) {
    return brelloc_sim::firmware::loader_of(*net.simulator->find(name));
  }
  // Answers and other devices' traffic are left out, so the size of the result counts how often
  // one class 34 command was sent, second tries included.
  std::vector<brelloc_sim::LogEntry> requests(const std::string& name, uint16_t command) {
    std::vector<brelloc_sim::LogEntry> out;
    for (const auto& e : net.simulator->log()) {
      if (e.device == name && e.incoming && e.kind == "request" && e.command == command &&
          e.cls == 34) {
        out.push_back(e);
      }
    }
    return out;
  }
  // Each update gets a fresh record with size set to 24 and the rest zero, so no result of an
  // earlier update can be mistaken for this one's.
  static DMUpdateProgress progress() {
    DMUpdateProgress p{};
    p.size = 24;
    return p;
  }

  kestrad::test_files::TempDir tmp_{"kestrad-fwstack"};
  // Must stay below tmp_: members are initialised in the order of declaration, and this one copies
  // its path.
  const fs::path dir_ = tmp_.path();
};

// A first-generation flash directory, ended by its record 0x8023.
sim::DeviceConfig first_generation(const std::string& name, const std::string& model) {
  sim::DeviceConfig c = device(name, model);
  for (uint16_t type : {0x8000, 0x8010, 0x8021, 0x8022, 0xC000, 0xC001, 0xC002, 0x8023}) {
    c.records.push_back({0x50, type, std::vector<uint8_t>(34, 0)});
  }
  return c;
}

TEST_F(FirmwareStackTest, EveryFamilyTakesItsImageByteForByte) {
  struct Case {
    std::string name;
    std::string family;
    uint16_t magic;
  };
  const std::vector<Case> cases = {
      {"PR200001", "miravo", 0xDEAD},
      {"PR200002", "dunmar", 0x2BAD},
      {"PR200003", "ostrana", 0xB055},
      {"PR200004", "peskel", 0x2BAD},
  };
  // The devices have to be on the network before discover(), which makes their names known to the
  // DM calls.
  for (const Case& c : cases) add(device(c.name, c.family));
  discover();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.family);
    const auto bytes = kestrad::test_files::simple_file(c.magic, 4321, "V05.41c");
    const auto file = write(c.family + ".bin", bytes);
    DMUpdateProgress p = progress();
    ASSERT_EQ(DMUpdateBrelloc(c.name.c_str(), file.c_str(), nullptr, nullptr, 1050, &p), 0)
        << "result " << p.result;
    // The comparison runs from the first byte of the file to its last, so nothing may be stripped
    // or padded on the way.
    EXPECT_EQ(loader(c.name).image().file, bytes);
    DMBrellocStatus status{};
    status.size = 150;
    ASSERT_EQ(DMGetBrellocStatus(c.name.c_str(), &status), 0);
    // The version text built into the file comes back through a status query, so the answer must
    // reflect the new firmware and not an older kept status.
    EXPECT_STREQ(status.szAppVersion, "V05.41c");
  }
}

TEST_F(FirmwareStackTest, FirstGenerationTakesTheSectionsThatApply) {
  for (const char* model : {"colvy", "sendra"}) {
    SCOPED_TRACE(model);
    // The first letter of the model picks the name: colvy becomes QB300001 and sendra QB300002.
    // The loops below depend on this pairing.
    const std::string name = std::string("QB") + (model[0] == 'c' ? "300001" : "300002");
    add(first_generation(name, model));
  }
  discover();
  FirstGenerationFile f;
  f.rules = {{0xC001, 2}};
  f.fixed = {{0x8000, 0, 2}};
  // Three sections go into the file but two are stored: the 2000 bytes of 0x8010 and the 1234
  // bytes of the second 0xC001 section. The 300-byte one between them does not apply and must be
  // skipped without upsetting where the next one is read.
  f.sections = {{0x8010, 1, 2, 1, 2000}, {0xC001, 3, 4, 1, 300}, {0xC001, 3, 2, 2, 1234}};
  const auto bytes = f.build();
  const auto file = write("BFLASH.BRL", bytes);
  loader("QB300002").settings().program_ms = 20000;  // programming answers late
  for (const char* name : {"QB300001", "QB300002"}) {
    SCOPED_TRACE(name);
    DMUpdateProgress p = progress();
    ASSERT_EQ(DMUpdateBrelloc(name, file.c_str(), nullptr, nullptr, 1050, &p), 0)
        << "result " << p.result;
    const auto& img = loader(name).image();
    ASSERT_EQ(img.sections.size(), 2u);
    // Section data starts at offset 2506, so the first section is bytes 2506 to 4505. The last one
    // is located from the other end, as the final 1234 bytes of the file.
    EXPECT_EQ(img.sections[0].second,
              std::vector<uint8_t>(bytes.begin() + 2506, bytes.begin() + 2506 + 2000));
    EXPECT_EQ(img.sections[1].second, std::vector<uint8_t>(bytes.end() - 1234, bytes.end()));
    EXPECT_TRUE(img.programmed);
    EXPECT_FALSE(img.carry_list.empty());
    EXPECT_FALSE(img.keep_list.empty());
  }
  // The Colvy waits 500 ms before each section's first block and every fifth
  // after it; the Sendra does not wait.
  for (const char* name : {"QB300001", "QB300002"}) {
    SCOPED_TRACE(name);
    std::vector<uint64_t> gaps;  // before each block, since the request before it
    uint64_t last = 0;
    for (const auto& e : net.simulator->log()) {
      if (e.device != name || !e.incoming || e.kind != "request") continue;
      if (e.command == 62 && e.cls == 34) gaps.push_back(e.ms - last);
      // Moves on with every request of this device, not just with blocks, so the first block of a
      // section is timed from whatever request came right before it.
      last = e.ms;
    }
    const bool colvy = std::string(name) == "QB300001";
    // Nine blocks are sent: five carry the 2000-byte section and four the 1234-byte one. The
    // second wait therefore stands at index 5, the first block of the second section; neither
    // section is long enough to reach a fifth block after its first.
    const std::vector<uint64_t> expected = {colvy ? 500u : 0u, 0, 0, 0, 0,
                                            colvy ? 500u : 0u, 0, 0, 0};
    EXPECT_EQ(gaps, expected);
  }
  // Programming: one request, answered 20 seconds later, within its 30-second
  // try (no second try); then the 30-second wait. On the fake clock a wait
  // runs to its deadline, so the client takes the answer at the try's end.
  const auto program = requests("QB300002", 66);
  ASSERT_EQ(program.size(), 1u);
  // Zero means not seen yet. The loop first finds the answer to command 66 and then the first
  // request of any kind that follows it.
  uint64_t answered = 0, next = 0;
  for (const auto& e : net.simulator->log()) {
    if (e.device != "QB300002" || e.ms < program[0].ms) continue;
    if (!e.incoming && e.command == 66 && e.cls == 34) answered = e.ms;
    if (e.incoming && e.kind == "request" && answered && !next) next = e.ms;
  }
  EXPECT_EQ(answered - program[0].ms, 20000u);
  // Both periods count from the request: 30000 ms for the try plus 30000 ms of waiting make 60000,
  // although the answer itself was logged after 20000.
  EXPECT_EQ(next - program[0].ms, 30000u + 30000u);
}

TEST_F(FirmwareStackTest, TransferFailuresEndTheUpdate) {
  add(device("PR400001", "miravo"));
  add(device("PR400002", "dunmar"));
  add(first_generation("QB400003", "sendra"));
  add(device("PR400004", "dunmar"));
  discover();
  // Each device fails in its own way: a refused block, silence after three blocks, silence after
  // two, and code 11 for operation 1.
  loader("PR400001").settings().refuse_block = 4;
  loader("PR400002").settings().silent_after_blocks = 3;
  loader("QB400003").settings().silent_after_blocks = 2;
  loader("PR400004").settings().operation_codes = {{1, 11}};

  const auto miravo = write("QBMRV.UPD", kestrad::test_files::simple_file(0xDEAD, 5000));
  const auto dunmar = write("BRELLOC.FW", kestrad::test_files::simple_file(0x2BAD, 5000));
  FirstGenerationFile f;
  f.sections = {{0xC000, 3, 2, 1, 3000}};
  const auto fg = write("BFLASH.BRL", f.build());
  struct Case {
    const char* name;
    const std::string* file;
    uint32_t result;
  };
  for (const Case& c : std::vector<Case>{{"PR400001", &miravo, 1},
                                         {"PR400002", &dunmar, 4},
                                         {"QB400003", &fg, 4},
                                         {"PR400004", &dunmar, 11}}) {
    SCOPED_TRACE(c.name);
    DMUpdateProgress p = progress();
    // The call returns 2 for all four failures, so the cause can be told only from p.result: 1 for
    // the refused block, 4 for silence, and the loader's own code 11 passed through unchanged.
    EXPECT_EQ(DMUpdateBrelloc(c.name, c.file->c_str(), nullptr, nullptr, 1050, &p), 2);
    EXPECT_EQ(by_value(p.result), c.result);
    EXPECT_FALSE(loader(c.name).image().programmed);
  }
  // The refusing Miravo is restarted normally; the Dunmar refusing the header gets an abort.
  EXPECT_EQ(net.device("PR400001").last_reset_value(), 0);
  EXPECT_TRUE(loader("PR400004").image().aborted);
}

TEST_F(FirmwareStackTest, MalformedFileReachesNoPrintServer) {
  add(first_generation("QB500001", "colvy"));
  discover();
  FirstGenerationFile f;
  f.sections = {{0xC000, 3, 2, 1, 3000}};
  auto bytes = f.build();
  // Overwrites the 3000 of the section built above while the file keeps its length.
  kestrad::test_files::put32(bytes, 912 + 14, 3001);  // one byte past the end
  const auto file = write("BFLASH.BRL", bytes);
  DMBrellocStatus status{};
  status.size = 150;
  ASSERT_EQ(DMGetBrellocStatus("QB500001", &status), 0);  // identifies the model
  // Identifying the model may need requests of its own, so that is done first and wiped from the
  // log here; whatever arrives afterwards comes from the update alone.
  net.simulator->clear_log();
  DMUpdateProgress p = progress();
  EXPECT_EQ(DMUpdateBrelloc("QB500001", file.c_str(), nullptr, nullptr, 1050, &p), 22);
  EXPECT_EQ(by_value(p.result), 6u);
  // Looks for requests of any command, so even a query sent before the file was checked would fail
  // the test.
  for (const auto& e : net.simulator->log()) {
    EXPECT_FALSE(e.incoming && e.kind == "request") << "command " << e.command << "/" << int(e.cls);
  }
}

}  // namespace
}  // namespace kestrad_test
