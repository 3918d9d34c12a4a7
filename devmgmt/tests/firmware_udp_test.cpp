// Firmware updates of every family over the UDP carriages on loopback,
// against the simulated print servers with their loaders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"
#include "udp_update_fixture.h"
#include "update_file_builder.h"

namespace {

namespace fs = std::filesystem;
using kestrad::test_files::FirstGenerationFile;

// Updates one simulated print server of each family over UDP on loopback and checks that its
// loader programmed exactly the bytes of its file. The net is filled and discovered first, then
// the updates run one after another, each with its own file and progress record. The
// first-generation server is checked section by section, the others by the whole file.
TEST(FirmwareUdp, EveryFamilyIsUpdatedOverUdp) {
  kestrad::test_files::UdpUpdateNet net(50);
  net.add(brelloc_sim::Family::FirstGeneration, "QB600001", 2);
  net.add(brelloc_sim::Family::Miravo, "PR600002", 5);
  net.add(brelloc_sim::Family::Dunmar, "PR600003", 6);
  net.add(brelloc_sim::Family::PellantOstrana, "PR600004", 9);
  net.add(brelloc_sim::Family::Peskel, "PR600005", 18);
  ASSERT_EQ(net.discover(), 5);

  const kestrad::test_files::TempDir tmp("kestrad-fwudp");
  const fs::path& dir = tmp.path();
  FirstGenerationFile fg;
  fg.sections = {{0xC000, 3, 2, 1, 2345}, {0xC001, 3, 2, 2, 801}};
  const auto fg_bytes = fg.build();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The Dunmar and the Peskel take files with the same magic, 0x2BAD; the different size
  // arguments, 5001 and 5003, keep one file from passing for the other.
  const std::vector<Case> cases = {
      {"QB600001", fg_bytes},
      {"PR600002", kestrad::test_files::simple_file(0xDEAD, 5000, "V04.41d")},
      {"PR600003", kestrad::test_files::simple_file(0x2BAD, 5001, "V05.41d")},
      {"PR600004", kestrad::test_files::simple_file(0xB055, 5002, "V05.41d")},
      {"PR600005", kestrad::test_files::simple_file(0x2BAD, 5003, "V05.41d")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = kestrad::test_files::write_file(dir / c.name, c.bytes);
    DMUpdateProgress p{};
    p.size = 24;
    ASSERT_EQ(DMUpdateBrelloc(c.name, file.c_str(), nullptr, nullptr, 1050, &p), 0)
        << "result " << p.result;
    const auto& img = net.loader(c.name).image();
    EXPECT_TRUE(img.programmed);
    if (c.name[0] == 'Q') {
      ASSERT_EQ(img.sections.size(), 2u);
      // The 2345 bytes of the first section begin at offset 2506 and end before 4851; the second
      // section is the file's last 801 bytes.
      EXPECT_EQ(img.sections[0].second,
                std::vector<uint8_t>(fg_bytes.begin() + 2506, fg_bytes.begin() + 2506 + 2345));
      EXPECT_EQ(img.sections[1].second, std::vector<uint8_t>(fg_bytes.end() - 801, fg_bytes.end()));
    } else {
      EXPECT_EQ(img.file, c.bytes);
    }
  }
}

}  // namespace
