/*
 * Drives the simulated firmware loader with hand-built request bytes and checks its answers, its
 * restart delays and the image it ends up holding. Small builders make the little-endian payloads,
 * and word_at picks a status word out of the reply: at offset 0 for the first generation and
 * Miravo, at offset 2 for Dunmar and Ostrana. A FirmwareLoader keeps its state between handle and
 * on_reset calls, so the order of lines within a test matters. The last tests cover how the
 * loader's settings and family are taken from the simulator's JSON config.
 */
#include "firmware_loader.h"

#include <gtest/gtest.h>

#include <vector>

#include "firmware_module.h"

namespace brelloc_sim::firmware {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = LoaderAnswer::Kind;

// Reads a little-endian word. A reply too short to hold it gives 0xFFFF, which equals none of the
// statuses expected here, so an empty answer cannot pass for success.
uint16_t word_at(const LoaderAnswer& a, size_t at) {
  if (a.reply.size() < at + 2) return 0xFFFF;
  return static_cast<uint16_t>(a.reply[at] | (a.reply[at + 1] << 8));
}

// The step of 3 wraps at 256, so filled(3, 9) is 9, 12, 15. Different seeds let the image checks
// notice blocks that were swapped or lost.
Bytes filled(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 3);
  return b;
}

// Puts the block number in front as four little-endian bytes: block 1 starts 1, 0, 0, 0. Only the
// Miravo tests number their blocks this way.
Bytes with_number(uint32_t n, const Bytes& data) {
  Bytes b{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
          static_cast<uint8_t>(n >> 24)};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Eight bytes go before the data: operation, data length, then four zeros. For operation 2 with
// 400 bytes they are 2, 0, 0x90, 0x01, 0, 0, 0, 0.
Bytes transfer(uint16_t op, const Bytes& data) {
  Bytes b{static_cast<uint8_t>(op),
          static_cast<uint8_t>(op >> 8),
          static_cast<uint8_t>(data.size()),
          static_cast<uint8_t>(data.size() >> 8),
          0,
          0,
          0,
          0};
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Builds a 128-byte file header with the magic in the first two bytes and the version text from
// offset 46. The terminator is not copied; the zero fill ends the text. A version may have at most
// 82 characters, or the loop writes past the end.
Bytes header(uint16_t magic, const char* version) {
  Bytes h(128, 0);
  h[0] = static_cast<uint8_t>(magic);
  h[1] = static_cast<uint8_t>(magic >> 8);
  for (size_t i = 0; version[i]; ++i) h[46 + i] = static_cast<uint8_t>(version[i]);
  return h;
}

// Starts from the default settings and lets the lambda change a few by reference, so a test names
// only the fields it depends on.
template <typename Set>
LoaderSettings settings(Set set) {
  LoaderSettings s;
  set(s);
  return s;
}

// Walks a whole update: restart into the loader, carry list (58), plan (60), blocks (62), end of
// section (64), keep list (68), program (66). Wrong requests are mixed in between the right ones,
// and the image compared at the end shows that they left nothing behind.
TEST(FirstGenerationLoader, TakesSectionsOnlyInTheLoaderAndInPlanOrder) {
  FirmwareLoader fl(LoaderFamily::FirstGeneration, settings([](auto& s) {
                      s.silent_after_restart_ms = 35000;
                      s.program_ms = 20000;
                    }));
  EXPECT_EQ(word_at(fl.handle(60, 34, Bytes{0, 0}), 0), 1) << "refused outside the loader";
  // The loader does not answer the 23/21 request itself. It learns of a restart through on_reset,
  // whose result is the time in ms the device then stays silent.
  EXPECT_EQ(fl.handle(23, 21, Bytes{1, 0}).kind, Kind::NotFirmware);
  EXPECT_EQ(fl.on_reset(1), 35000u);
  EXPECT_TRUE(fl.in_loader());

  // Carry list: one entry {u16 0xC001, u32 0x52, u32 7}.
  const Bytes carry{1, 0x01, 0xC0, 0x52, 0, 0, 0, 7, 0, 0, 0};
  EXPECT_EQ(word_at(fl.handle(58, 34, carry), 0), 0);
  // The count says 2, but only two bytes follow it. The accepted list above has a count of 1 and
  // ten bytes for its entry.
  EXPECT_NE(word_at(fl.handle(58, 34, Bytes{2, 0x01, 0xC0}), 0), 0) << "count and length differ";

  // Plan: mode 0, two sections {0x8010, 500} and {0xC001, 3}.
  const Bytes plan{0, 2, 0x10, 0x80, 0xF4, 0x01, 0, 0, 0x01, 0xC0, 3, 0, 0, 0};
  const LoaderAnswer planned = fl.handle(60, 34, plan);
  EXPECT_EQ(planned.reply.size(), 16u);
  EXPECT_EQ(word_at(planned, 0), 0);

  EXPECT_NE(word_at(fl.handle(62, 34, filled(401, 1)), 0), 0) << "blocks are at most 400 bytes";
  // The refused 401 bytes do not count. With 400 of 500 taken, 101 more would make 501 and are
  // refused, while 100 complete the section.
  EXPECT_EQ(word_at(fl.handle(62, 34, filled(400, 1)), 0), 0);
  EXPECT_NE(word_at(fl.handle(64, 34, {}), 0), 0) << "section not complete";
  EXPECT_NE(word_at(fl.handle(62, 34, filled(101, 9)), 0), 0) << "more than the plan";
  EXPECT_EQ(word_at(fl.handle(62, 34, filled(100, 9)), 0), 0);
  EXPECT_EQ(word_at(fl.handle(64, 34, {}), 0), 0);
  // Both sections must be received and closed before programming is accepted.
  EXPECT_NE(word_at(fl.handle(66, 34, {}), 0), 0) << "second section missing";
  EXPECT_EQ(word_at(fl.handle(62, 34, Bytes{7, 8, 9}), 0), 0);
  EXPECT_EQ(word_at(fl.handle(64, 34, {}), 0), 0);

  // The 4 at offset 2 equals the number of bytes after the first eight. The next request has
  // another first word and is refused, and the image must still hold this list afterwards.
  const Bytes keep{0x03, 0x02, 4, 0, 0, 0, 0, 0, 0x10, 0x80, 1, 0};
  EXPECT_EQ(word_at(fl.handle(68, 34, keep), 0), 0);
  EXPECT_NE(word_at(fl.handle(68, 34, Bytes{0x04, 0x02, 0, 0, 0, 0, 0, 0}), 0), 0);

  const LoaderAnswer program = fl.handle(66, 34, {});
  EXPECT_EQ(word_at(program, 0), 0);
  // The answer carries program_ms as its delay.
  EXPECT_EQ(program.delay_ms, 20000u);

  const ReceivedImage& img = fl.image();
  EXPECT_TRUE(img.programmed);
  EXPECT_EQ(img.carry_list, carry);
  EXPECT_EQ(img.keep_list, keep);
  // Fatal on failure, because the lines below index into the sections.
  ASSERT_EQ(img.sections.size(), 2u);
  Bytes first = filled(400, 1);
  const Bytes rest = filled(100, 9);
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(img.sections[0].first, 0x8010);
  EXPECT_EQ(img.sections[0].second, first);
  EXPECT_EQ(img.sections[1].second, (Bytes{7, 8, 9}));

  // The restart after programming boots the new image, and keeps what was received.
  EXPECT_EQ(fl.on_reset(1), 0u);
  EXPECT_FALSE(fl.in_loader());
  EXPECT_EQ(fl.image().sections.size(), 2u);
  // A later update starts a fresh session.
  EXPECT_EQ(fl.on_reset(1), 35000u);
  EXPECT_TRUE(fl.image().sections.empty());
}

// Shows the two ways a test can make the loader fail on purpose: one refused block, or no answers
// from some point on.
TEST(FirstGenerationLoader, RefusesOneBlockOrFallsSilent) {
  FirmwareLoader refusing(LoaderFamily::FirstGeneration,
                          settings([](auto& s) { s.refuse_block = 1; }));
  refusing.on_reset(1);
  refusing.handle(60, 34, Bytes{0, 1, 0x10, 0x80, 0x20, 0x03, 0, 0});  // 800 bytes
  EXPECT_EQ(word_at(refusing.handle(62, 34, filled(400, 0)), 0), 0);
  EXPECT_EQ(word_at(refusing.handle(62, 34, filled(400, 0)), 0), 2);

  FirmwareLoader silent(LoaderFamily::FirstGeneration,
                        settings([](auto& s) { s.silent_after_blocks = 1; }));
  silent.on_reset(1);
  silent.handle(60, 34, Bytes{0, 1, 0x10, 0x80, 0x20, 0x03, 0, 0});
  EXPECT_EQ(silent.handle(62, 34, filled(400, 0)).kind, Kind::Reply);
  EXPECT_EQ(silent.handle(62, 34, filled(400, 0)).kind, Kind::Silent);
  EXPECT_EQ(silent.handle(56, 25, Bytes(10, 0)).kind, Kind::Silent) << "silent for everything";
}

// Miravo takes the file as one run of numbered blocks without a plan: blocks (62), end (64),
// program (66). Each step is also tried too early or out of turn.
TEST(MiravoLoader, TakesNumberedBlocksAndProgramsAMiravoFile) {
  FirmwareLoader fl(LoaderFamily::Miravo,
                    settings([](auto& s) { s.silent_after_restart_ms = 12000; }));
  EXPECT_EQ(word_at(fl.handle(62, 34, with_number(0, filled(10, 0))), 0), 1);
  EXPECT_EQ(fl.on_reset(1), 0u) << "only 0x0103 starts the Miravo loader";
  EXPECT_EQ(fl.on_reset(0x0103), 12000u);

  // The 128-byte header and 572 bytes of body make 700.
  Bytes file = header(0xDEAD, "V04.41c");
  const Bytes body = filled(572, 5);
  file.insert(file.end(), body.begin(), body.end());  // 700 bytes: blocks of 400 and 300
  const Bytes b0(file.begin(), file.begin() + 400);
  const Bytes b1(file.begin() + 400, file.end());
  const LoaderAnswer first = fl.handle(62, 34, with_number(0, b0));
  EXPECT_EQ(first.reply.size(), 2u);
  EXPECT_EQ(word_at(first, 0), 0);
  // A refused number does not move the count, so block 1 is still accepted next.
  EXPECT_NE(word_at(fl.handle(62, 34, with_number(2, b1)), 0), 0) << "block 1 comes next";
  EXPECT_EQ(word_at(fl.handle(62, 34, with_number(1, b1)), 0), 0);
  EXPECT_NE(word_at(fl.handle(66, 34, {}), 0), 0) << "program before the end";
  EXPECT_EQ(word_at(fl.handle(64, 34, {}), 0), 0);
  EXPECT_EQ(word_at(fl.handle(66, 34, {}), 0), 0);
  EXPECT_EQ(fl.image().file, file);
  EXPECT_EQ(fl.programmed_version(), "V04.41c");
  // It restarts into the new firmware by itself; the next update finds the loader again.
  EXPECT_FALSE(fl.in_loader());
  EXPECT_EQ(fl.on_reset(0x0103), 12000u);
  EXPECT_TRUE(fl.in_loader());
}

// The file is judged when the transfer ends, so the answer to the block itself is not checked
// here. The test above gets a 0xDEAD header through the same step.
TEST(MiravoLoader, EndOfTransferRefusesAFileOfAnotherFamily) {
  FirmwareLoader fl(LoaderFamily::Miravo);
  fl.on_reset(0x0103);
  fl.handle(62, 34, with_number(0, header(0x2BAD, "V05.30a")));
  EXPECT_NE(word_at(fl.handle(64, 34, {}), 0), 0);
}

// Dunmar needs no restart first: request 117 begins the update, and 119 carries operations 1
// header, 2 data, 3 end and 5 commit. Status 1 answers a step that comes too early, and 2 answers
// a header with the wrong magic.
TEST(DunmarLoader, TransferWithHeaderDataEndAndCommit) {
  FirmwareLoader fl(LoaderFamily::Dunmar);
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(1, header(0x2BAD, "V05.40a"))), 2), 1)
      << "no update begun";
  const LoaderAnswer begin = fl.handle(117, 34, Bytes(6, 0));
  EXPECT_EQ(begin.reply, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(2, filled(10, 0))), 2), 1) << "data before header";
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(1, header(0xB055, "V05.40a"))), 2), 2)
      << "an Ostrana file on a Dunmar";
  // Same version text as the refused header, so the magic alone decides. The refusal did not end
  // the update.
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(1, header(0x2BAD, "V05.40a"))), 2), 0);
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(2, filled(400, 1))), 2), 0);
  Bytes bad = transfer(2, filled(20, 1));
  bad.pop_back();  // length field says 20, 19 bytes follow
  EXPECT_NE(word_at(fl.handle(119, 34, bad), 2), 0);
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(2, filled(20, 2))), 2), 0);
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(5, {})), 2), 1) << "commit before the end";
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(3, {})), 2), 0);
  EXPECT_EQ(word_at(fl.handle(119, 34, transfer(5, {})), 2), 0);

  // The image must be exactly the accepted parts, 128 + 400 + 20 = 548 bytes, without the
  // malformed block.
  Bytes file = header(0x2BAD, "V05.40a");
  for (const Bytes& part : {filled(400, 1), filled(20, 2)})
    file.insert(file.end(), part.begin(), part.end());
  EXPECT_EQ(fl.image().file, file);
  EXPECT_TRUE(fl.image().programmed);
  EXPECT_EQ(fl.programmed_version(), "V05.40a");
}

// Configured codes replace the normal status of the begin request or of a single operation. A
// begin answered with 3 leaves the device outside the loader.
TEST(DunmarLoader, SetCodesAnswerTheirOperations) {
  FirmwareLoader refuses(LoaderFamily::Dunmar, settings([](auto& s) { s.begin_code = 3; }));
  EXPECT_EQ(word_at(refuses.handle(117, 34, Bytes(6, 0)), 2), 3);
  EXPECT_FALSE(refuses.in_loader());

  // 9 answers the header and the work is still done; 11 refuses it.
  FirmwareLoader nine(LoaderFamily::Ostrana, settings([](auto& s) {
                        s.operation_codes = {{1, 9}};
                      }));
  nine.handle(117, 34, Bytes(6, 0));
  EXPECT_EQ(word_at(nine.handle(119, 34, transfer(1, header(0xB055, "V01.00a"))), 2), 9);
  EXPECT_EQ(word_at(nine.handle(119, 34, transfer(2, filled(4, 0))), 2), 0);

  FirmwareLoader eleven(LoaderFamily::Dunmar, settings([](auto& s) {
                          s.operation_codes = {{1, 11}};
                        }));
  eleven.handle(117, 34, Bytes(6, 0));
  EXPECT_EQ(word_at(eleven.handle(119, 34, transfer(1, header(0x2BAD, "V01.00a"))), 2), 11);
  // The header was refused with 11, so data gets status 1, as if no header had come. Operation 4
  // then aborts the update.
  EXPECT_EQ(word_at(eleven.handle(119, 34, transfer(2, filled(4, 0))), 2), 1);
  EXPECT_EQ(word_at(eleven.handle(119, 34, transfer(4, {})), 2), 0);
  EXPECT_TRUE(eleven.image().aborted);
  EXPECT_FALSE(eleven.image().programmed);
}

// JSON object keys are strings, so operation numbers arrive as "1" and must be turned into u16
// values.
TEST(LoaderSettings, ReadFromTheDeviceConfig) {
  const auto s = loader_settings(nlohmann::json::parse(R"({"firmware_loader": {
      "program_ms": 20000, "refuse_block": 3, "silent_after_blocks": 5, "begin_code": 9,
      "operation_codes": {"1": 11, "5": 13}}})"));
  EXPECT_EQ(s.program_ms, 20000u);
  EXPECT_EQ(s.refuse_block, 3u);
  EXPECT_EQ(s.silent_after_blocks, 5u);
  EXPECT_EQ(s.begin_code, 9);
  EXPECT_EQ(s.operation_codes, (std::map<uint16_t, uint16_t>{{1, 11}, {5, 13}}));
  // A missing refuse_block must stay distinct from 0, since blocks count from 0 and 0 would name
  // the first one.
  EXPECT_FALSE(loader_settings(nlohmann::json::object()).refuse_block.has_value());

  // In order: not an object, an unknown key, a negative time, a key that is no number, a key above
  // 65535, and a code given as text. Each must throw instead of falling back to a default.
  for (const char* bad : {R"({"firmware_loader": 3})", R"({"firmware_loader": {"refuse": 1}})",
                          R"({"firmware_loader": {"program_ms": -1}})",
                          R"({"firmware_loader": {"operation_codes": {"x": 1}}})",
                          R"({"firmware_loader": {"operation_codes": {"70000": 1}}})",
                          R"({"firmware_loader": {"operation_codes": {"1": "eleven"}}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(loader_settings(nlohmann::json::parse(bad)), std::runtime_error);
  }
}

// parse_config leaves the firmware_loader object in the device's extra JSON, and loader_settings
// reads it from there.
TEST(LoaderSettings, ComeFromTheSimulatorsConfigFile) {
  const auto config = parse_config(nlohmann::json::parse(R"({"devices": [
      {"name": "PR000003", "family": "dunmar", "model": 8, "addresses": ["127.0.0.2"],
       "firmware_loader": {"operation_codes": {"1": 11}, "refuse_block": 2}}]})"));
  ASSERT_EQ(config.devices.size(), 1u);
  const auto s = loader_settings(config.devices[0].extra);
  EXPECT_EQ(s.operation_codes.at(1), 11);
  EXPECT_EQ(s.refuse_block, 2u);
}

// Peskel maps to the Dunmar loader. Ostrana keeps a family of its own because its files carry
// another magic: 0xB055 is accepted there and refused by a Dunmar.
TEST(LoaderSettings, FamiliesShareTheDunmarLoader) {
  EXPECT_EQ(loader_family(Family::FirstGeneration), LoaderFamily::FirstGeneration);
  EXPECT_EQ(loader_family(Family::Miravo), LoaderFamily::Miravo);
  EXPECT_EQ(loader_family(Family::Dunmar), LoaderFamily::Dunmar);
  EXPECT_EQ(loader_family(Family::Peskel), LoaderFamily::Dunmar);
  EXPECT_EQ(loader_family(Family::PellantOstrana), LoaderFamily::Ostrana);
}

}  // namespace
}  // namespace brelloc_sim::firmware
