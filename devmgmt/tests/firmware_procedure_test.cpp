// The update procedures against the simulator's firmware loaders in process,
// on the fake clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "firmware.h"
#include "loader_target.h"
#include "temp_dir.h"
#include "update_file_builder.h"

namespace kestrad::firmware {
namespace {

namespace fs = std::filesystem;
using test_files::FirstGenerationFile;
using test_files::LoaderTarget;

// Records every progress message and answers with `answer` (0 by default).
struct Recorder {
  std::vector<Progress> seen;
  std::function<uint32_t(const Progress&)> answer;
  // The returned function keeps a pointer to this Recorder, which must therefore stay in place
  // until the procedure has returned. A report is stored before it is answered, so the one that
  // cancels is recorded as well.
  Reporter reporter() {
    return [this](const Progress& p) {
      seen.push_back(p);
      return answer ? answer(p) : 0u;
    };
  }
  // Collapses runs of equal stages: reports in stages 7, 3, 3, 4 give {7, 3, 4}. A stage that is
  // entered again later appears again, as in {2, 3, 4, 2}.
  std::vector<uint32_t> stages() const {
    std::vector<uint32_t> s;
    for (const Progress& p : seen) {
      if (s.empty() || s.back() != p.stage) s.push_back(p.stage);
    }
    return s;
  }
};

// Lets a test change single settings inside a constructor call or a case table. An empty function
// is accepted and leaves the defaults.
brelloc_sim::firmware::LoaderSettings loader_settings(
    std::function<void(brelloc_sim::firmware::LoaderSettings&)> set = {}) {
  brelloc_sim::firmware::LoaderSettings s;
  if (set) set(s);
  return s;
}

class ProcedureTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return test_files::write_file(dir_ / name, bytes).string();
  }

  // The procedures' waits and the simulated silences both run on this clock, so tests can measure
  // long waits exactly with now_ms().
  platform::ScopedFakeClock clock_;
  kestrad::test_files::TempDir tmp_{"kestrad-fw"};
  const fs::path dir_ = tmp_.path();
};

// ---------------------------------------------------------------------------
// Dunmar, Peskel and Pellant Ostrana.

TEST_F(ProcedureTest, DunmarUpdateDeliversTheFileByteForByte) {
  // The first 128 bytes travel as the header operation, the other 1000 as data.
  const auto bytes = test_files::simple_file(0x2BAD, 128 + 1000);  // 400 + 400 + 200 of data
  const auto path = write("BRELLOC.FW", bytes);
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Dunmar, {}, 512);
  Recorder rec;
  Progress caller;
  EXPECT_EQ(update_dunmar(t, path, Format::Dunmar, rec.reporter(), caller), 0);
  EXPECT_EQ(caller.result, 0u);
  EXPECT_EQ(caller.total, 1128u);
  EXPECT_EQ(caller.done, 1128u);
  EXPECT_EQ(t.loader.image().file, bytes);
  EXPECT_TRUE(t.loader.image().programmed);
  EXPECT_EQ(t.flushes, 1);
  EXPECT_EQ(rec.stages(), (std::vector<uint32_t>{7, 3, 4}));
  // Data reports count only data bytes; the end sets done to the total.
  std::vector<uint32_t> done;
  for (const Progress& p : rec.seen) {
    if (p.stage == 3) done.push_back(p.done);
  }
  // The three blocks bring the count from 0 to 400, 800 and 1000. The header's 128 bytes are added
  // just at the end, which gives 1128.
  EXPECT_EQ(done, (std::vector<uint32_t>{0, 400, 800, 1000, 1128}));
  // 117 with 6 zero bytes; 119 with {op, length, 0, data}.
  const auto begin = t.commands(117);
  ASSERT_EQ(begin.size(), 1u);
  EXPECT_EQ(begin[0]->request, std::vector<uint8_t>(6, 0));
  const auto ops = t.commands(119);
  ASSERT_EQ(ops.size(), 6u);  // header, 3 data, end, commit
  // Operation 1 with length 128, both low byte first, then four zero bytes. The 128 header bytes
  // follow, which is why just the first eight bytes are compared.
  EXPECT_EQ(std::vector<uint8_t>(ops[0]->request.begin(), ops[0]->request.begin() + 8),
            (std::vector<uint8_t>{1, 0, 128, 0, 0, 0, 0, 0}));
  // Index 4 is the end operation, after the header and three data blocks. It and the commit carry
  // no data and so consist of their eight leading bytes alone.
  EXPECT_EQ(ops[4]->request, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ops[5]->request, (std::vector<uint8_t>{5, 0, 0, 0, 0, 0, 0, 0}));
}

// One procedure serves both families, and the format argument decides which file it accepts. The
// wrong file is refused before any exchange, so the same target can then take the right one.
TEST_F(ProcedureTest, OstranaTakesOnlyItsOwnFile) {
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Ostrana, {}, 2048);
  Progress caller;
  const auto dunmar_file = write("BRELLOC.FW", test_files::simple_file(0x2BAD, 600));
  EXPECT_EQ(update_dunmar(t, dunmar_file, Format::Ostrana, {}, caller), 22);
  EXPECT_TRUE(t.log.empty());
  const auto bytes = test_files::simple_file(0xB055, 600);
  EXPECT_EQ(update_dunmar(t, write("UPDATE.ZUL", bytes), Format::Ostrana, {}, caller), 0);
  EXPECT_EQ(t.loader.image().file, bytes);
}

// One scripted refusal and its expected outcome. The codes map an operation number to the answer
// the loader gives it, so {2, 9} answers the data blocks with 9; begin_code answers the opening
// command.
struct CodeCase {
  const char* what;
  uint16_t begin_code;
  std::map<uint16_t, uint16_t> codes;
  int returned;
  uint32_t result;
  size_t data_blocks;  // data operations sent
  bool abort;
};

TEST_F(ProcedureTest, DunmarAnswerCodes) {
  // The 700 data bytes make blocks of 400 and 300, so a full transfer sends two. A refused begin
  // has opened no transfer and a refused commit comes after its end, so neither is followed by an
  // abort. Code 9 from the header or data operation lets the transfer go on, whereas other
  // non-zero codes stop it.
  const std::vector<CodeCase> cases = {
      {"begin refused", 3, {}, 2, 9, 0, false},
      {"header 9 continues", 0, {{1, 9}}, 0, 0, 2, false},
      {"data 9 continues", 0, {{2, 9}}, 0, 0, 2, false},
      {"header checksum 2", 0, {{1, 2}}, 2, 2, 0, true},
      {"header minimum version 10", 0, {{1, 10}}, 2, 10, 0, true},
      {"header minimum version 11", 0, {{1, 11}}, 2, 11, 0, true},
      {"header minimum version 12", 0, {{1, 12}}, 2, 12, 0, true},
      {"header minimum version 13", 0, {{1, 13}}, 2, 13, 0, true},
      {"data refused", 0, {{2, 2}}, 2, 2, 1, true},
      {"end refused", 0, {{3, 12}}, 2, 12, 2, true},
      {"commit refused ends without an abort", 0, {{5, 13}}, 2, 13, 2, false},
  };
  const auto path = write("BRELLOC.FW", test_files::simple_file(0x2BAD, 128 + 700));
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Dunmar, loader_settings([&](auto& s) {
                     s.begin_code = c.begin_code;
                     s.operation_codes = c.codes;
                   }),
                   1024);
    Progress caller;
    EXPECT_EQ(update_dunmar(t, path, Format::Dunmar, {}, caller), c.returned);
    EXPECT_EQ(caller.result, c.result);
    const size_t data = t.transfers(kOpData);
    const bool abort = t.transfers(kOpAbort) > 0;
    EXPECT_EQ(data, c.data_blocks);
    EXPECT_EQ(abort, c.abort);
    // The flush belongs to a completed update and must not happen after a failed one.
    EXPECT_EQ(t.flushes, c.result == 0 ? 1 : 0);
    if (c.abort && c.result != 9) {
      EXPECT_EQ(caller.done, 0u) << "an aborted transfer reports nothing done";
    }
  }
}

TEST_F(ProcedureTest, DunmarCancelAtEachStage) {
  const auto path = write("BRELLOC.FW", test_files::simple_file(0x2BAD, 128 + 1200));
  struct Case {
    const char* what;
    std::function<uint32_t(const Progress&)> answer;
    uint32_t result;
    size_t data_blocks;
  };
  // With 1200 data bytes a full transfer takes three blocks. A cancel given while connecting is
  // remembered and acts at the first data report; it and a cancel at done 0 both end with one
  // block sent. At done 800 two have gone out.
  const std::vector<Case> cases = {
      {"while connecting: stops at the first data report",
       [](const Progress& p) { return p.stage == 7 ? 1u : 0u; }, 5, 1},
      {"at the start of the transfer",
       [](const Progress& p) { return p.stage == 3 && p.done == 0 ? 1u : 0u; }, 5, 1},
      {"after the second block",
       [](const Progress& p) { return p.stage == 3 && p.done == 800 ? 1u : 0u; }, 5, 2},
      {"while programming: too late, the update completes",
       [](const Progress& p) { return p.stage == 4 ? 1u : 0u; }, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Dunmar, {}, 512);
    Recorder rec;
    rec.answer = c.answer;
    Progress caller;
    // A cancelled update returns 2 and stores the reason, 5, in the caller's record. The late
    // cancel leaves both at 0.
    EXPECT_EQ(update_dunmar(t, path, Format::Dunmar, rec.reporter(), caller), c.result ? 2 : 0);
    EXPECT_EQ(caller.result, c.result);
    const size_t data = t.transfers(kOpData);
    const bool abort = t.transfers(kOpAbort) > 0;
    EXPECT_EQ(data, c.data_blocks);
    EXPECT_EQ(abort, c.result == 5);
    EXPECT_EQ(t.loader.image().programmed, c.result == 0);
  }
}

TEST_F(ProcedureTest, DunmarServerThatStopsAnsweringIsAborted) {
  const auto path = write("BRELLOC.FW", test_files::simple_file(0x2BAD, 128 + 2000));
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Dunmar,
                 loader_settings([](auto& s) { s.silent_after_blocks = 2; }), 512);
  Progress caller;
  EXPECT_EQ(update_dunmar(t, path, Format::Dunmar, {}, caller), 2);
  EXPECT_EQ(caller.result, kResultCommand);
  // The abort is sent even though the server no longer answers, and it must be the last transfer
  // command in the log.
  EXPECT_EQ(t.commands(119).back()->request[0], kOpAbort);
}

// ---------------------------------------------------------------------------
// Miravo.

TEST_F(ProcedureTest, MiravoUpdateWaitsOutTheSilentRestartAndSendsTheWholeFile) {
  const auto bytes = test_files::simple_file(0xDEAD, 1000, "V04.41c");
  const auto path = write("QBMRV.UPD", bytes);
  // The silence after the restart lasts 25 seconds, so the procedure has to ping repeatedly before
  // it sends the first block.
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Miravo,
                 loader_settings([](auto& s) { s.silent_after_restart_ms = 25000; }), 16);
  Recorder rec;
  Progress caller;
  const uint64_t start = platform::now_ms();
  EXPECT_EQ(update_miravo(t, path, rec.reporter(), caller), 0);
  EXPECT_EQ(caller.result, 0u);
  EXPECT_EQ(caller.done, 1000u);
  EXPECT_EQ(t.loader.image().file, bytes);
  EXPECT_EQ(t.loader.programmed_version(), "V04.41c");
  // The loader is entered by a single reset with value 3. A successful update needs no second
  // reset from the procedure.
  EXPECT_EQ(t.resets, (std::vector<int>{3}));
  EXPECT_GT(t.pings, 1) << "pings until the loader answers";
  EXPECT_GE(platform::now_ms() - start, 25000u);
  // Stage 2 appears twice: for the restart into the loader and again after programming, when the
  // print server restarts.
  EXPECT_EQ(rec.stages(), (std::vector<uint32_t>{2, 3, 4, 2}));
  const auto blocks = t.commands(62);
  ASSERT_EQ(blocks.size(), 3u);
  // 1000 bytes make blocks of 400, 400 and 200. Each block request puts four bytes in front of its
  // data, and the last one carries just the remaining 200.
  EXPECT_EQ(blocks[2]->request.size(), 4u + 200u);
  // Blocks are numbered from 0, so the third one has number 2 in its first byte.
  EXPECT_EQ(std::vector<uint8_t>(blocks[2]->request.begin(), blocks[2]->request.begin() + 4),
            (std::vector<uint8_t>{2, 0, 0, 0}));
}

TEST_F(ProcedureTest, MiravoSilentAfterRestartEndsWithNoBlockSent) {
  const auto path = write("QBMRV.UPD", test_files::simple_file(0xDEAD, 1000));
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Miravo,
                 loader_settings([](auto& s) { s.silent_after_restart_ms = 10'000'000; }), 16);
  Progress caller;
  const uint64_t start = platform::now_ms();
  EXPECT_EQ(update_miravo(t, path, {}, caller), 2);
  EXPECT_EQ(caller.result, kResultNoAnswer);
  EXPECT_EQ(t.firmware_commands(), 0u);
  const uint64_t took = platform::now_ms() - start;
  EXPECT_GE(took, 70000u);
  // The limit is 70 seconds, but a ping started just before it may still run into its timeout and
  // be followed by one gap. That is the most by which the wait may overrun.
  EXPECT_LE(took, 70000u + LoaderTarget::kTimeoutMs + kReachabilityGapMs);
}

TEST_F(ProcedureTest, MiravoCancelWhileProgrammingIsTooLate) {
  const auto path = write("QBMRV.UPD", test_files::simple_file(0xDEAD, 2000));
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Miravo, {}, 16);
  Recorder rec;
  // Stage 4 is reported once the whole file has been sent. From then on the answer is ignored and
  // the update ends normally.
  rec.answer = [](const Progress& p) { return p.stage == 4 ? 1u : 0u; };
  Progress caller;
  EXPECT_EQ(update_miravo(t, path, rec.reporter(), caller), 0);
  EXPECT_EQ(caller.result, 0u);
  EXPECT_TRUE(t.loader.image().programmed);
}

TEST_F(ProcedureTest, MiravoTransferFailures) {
  const auto path = write("QBMRV.UPD", test_files::simple_file(0xDEAD, 2000));
  struct Case {
    const char* what;
    std::function<void(brelloc_sim::firmware::LoaderSettings&)> set;
    std::function<uint32_t(const Progress&)> answer;
    uint32_t result;
  };
  // 2000 bytes make five blocks, so the failures at blocks 2 and 3 and the cancel at 400 bytes all
  // fall inside the transfer. The last case stops before it, during the restart.
  const std::vector<Case> cases = {
      {"a refused block", [](auto& s) { s.refuse_block = 2; }, {}, kResultRefused},
      {"silent during the transfer",
       [](auto& s) { s.silent_after_blocks = 3; },
       {},
       kResultCommand},
      {"cancelled after the first block",
       {},
       [](const Progress& p) { return p.done == 400 ? 1u : 0u; },
       kResultCancelled},
      {"cancelled while restarting",
       {},
       [](const Progress& p) { return p.stage == 2 ? 1u : 0u; },
       kResultCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::Miravo, loader_settings(c.set), 16);
    Recorder rec;
    rec.answer = c.answer;
    Progress caller;
    EXPECT_EQ(update_miravo(t, path, rec.reporter(), caller), 2);
    EXPECT_EQ(caller.result, c.result);
    EXPECT_FALSE(t.loader.image().programmed);
    // Command 66 must not follow an incomplete transfer, so the loader is left without a
    // programmed image.
    EXPECT_TRUE(t.commands(66).empty());
    // After the reset with 3 into the loader, each of these failures is followed by one with 2.
    // This also holds for the silent loader and for the cancel during the restart.
    EXPECT_EQ(t.resets, (std::vector<int>{3, 2})) << "restarted normally after the failure";
  }
}

// ---------------------------------------------------------------------------
// First generation.

// A directory as a first-generation print server keeps it: the loader's
// records, application records, the end record 0x8023, then configuration.
void fill_directory(LoaderTarget& t) {
  // The length is stored at offset 30 as four bytes, which is why the data is exactly 34 bytes
  // long.
  auto rec = [](uint16_t type, uint32_t handle, uint32_t length_at_30) {
    std::vector<uint8_t> d(34, 0);
    test_files::put32(d, 30, length_at_30);
    return test_files::DirRecord{type, handle, d};
  };
  // The handles differ from record to record, so the carry list shows which ones were taken.
  // Record 0x0200 stands behind the end record and must not be picked up by the walk.
  t.directory = {rec(0x8000, 11, 0),     rec(0x8010, 12, 0),     rec(0x8021, 13, 0),
                 rec(0x8022, 14, 0),     rec(0xC000, 15, 0x100), rec(0xC001, 16, 0x200),
                 rec(0xC002, 17, 0x300), rec(0x8023, 18, 0),     rec(0x0200, 19, 5)};
}

FirstGenerationFile sample_first_generation() {
  FirstGenerationFile f;
  f.mode = 0;
  f.rules = {{0xC001, 2}, {0xC002, 4}};  // 0xC001 is replaced on Ethernet; 0xC002 on token ring
  f.fixed = {{0x8000, 0, 2}, {0x8010, 1, 2}, {0x9000, 5, 4}};
  // The numbers after the type are the flash-list value, the network bits (2 Ethernet, 4 token
  // ring, 18 Ethernet and Fast Ethernet), the keep-list flags and the length. Flag value 3 puts a
  // section on both keep lists.
  f.sections = {{0x8010, 1, 2, 1, 2000},   // Ethernet only
                {0x8021, 3, 4, 1, 300},    // token ring only: not sent
                {0xC000, 3, 18, 3, 450}};  // Ethernet and Fast Ethernet
  return f;
}

TEST_F(ProcedureTest, FirstGenerationUpdateSendsTheSectionsThatApply) {
  const FirstGenerationFile f = sample_first_generation();
  const auto bytes = f.build();
  const auto path = write("BFLASH.BRL", bytes);
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, loader_settings([](auto& s) {
                   // With 40 seconds of silence and 20 seconds of programming, the procedure has
                   // to wait out both phases for the update to succeed.
                   s.silent_after_restart_ms = 40000;
                   s.program_ms = 20000;
                 }),
                 8);
  fill_directory(t);
  Recorder rec;
  Progress caller;
  EXPECT_EQ(update_first_generation(t, path, rec.reporter(), caller), 0);
  EXPECT_EQ(caller.result, 0u);
  EXPECT_EQ(caller.total, bytes.size());
  // The total is the whole file, 2506 + 2000 + 300 + 450 = 5256 bytes. Done ends at the same
  // number although the 300 token-ring bytes are not sent.
  EXPECT_EQ(caller.done, bytes.size());
  EXPECT_EQ(rec.stages(), (std::vector<uint32_t>{6, 1, 2, 3, 4, 2}));

  // The image: the Ethernet sections in header order, byte for byte.
  const auto& img = t.loader.image();
  EXPECT_TRUE(img.programmed);
  ASSERT_EQ(img.sections.size(), 2u);
  EXPECT_EQ(img.sections[0].first, 0x8010);
  EXPECT_EQ(img.sections[0].second,
            std::vector<uint8_t>(bytes.begin() + 2506, bytes.begin() + 2506 + 2000));
  EXPECT_EQ(img.sections[1].first, 0xC000);
  // The skipped section still occupies its place in the file, so the second sent section starts
  // 2000 + 300 bytes after the first.
  EXPECT_EQ(img.sections[1].second, std::vector<uint8_t>(bytes.begin() + 2506 + 2300, bytes.end()));
  EXPECT_EQ(img.plan, (std::vector<std::pair<uint16_t, uint32_t>>{{0x8010, 2000}, {0xC000, 450}}));

  // Carried: 0xC000 and 0xC002 (no Ethernet rule), not 0xC001; the walk ends at 0x8023.
  EXPECT_EQ(img.carry_list, (std::vector<uint8_t>{2,    0x00, 0xC0, 0x2A, 0x01, 0, 0,  15, 0, 0, 0,
                                                  0x02, 0xC0, 0x2A, 0x03, 0,    0, 17, 0,  0, 0}));
  // Keep list 1: sections with flag 1, then the carried types found in list A.
  EXPECT_EQ(img.keep_list,
            (std::vector<uint8_t>{0x03, 0x02, 16, 0, 0,    0,    0, 0, 0x10, 0x80, 1, 0,
                                  0x00, 0xC0, 3,  0, 0x00, 0xC0, 3, 0, 0x02, 0xC0, 3, 0}));
  // List A of the directory walk: 0x8022 skipped, then without duplicates.
  EXPECT_EQ(parse_flash_list(t.records[kRowFlashListA]), (std::vector<ListEntry>{{0x8000, 0},
                                                                                 {0x8010, 1},
                                                                                 {0x8021, 3},
                                                                                 {0xC000, 3},
                                                                                 {0xC001, 3},
                                                                                 {0xC002, 3},
                                                                                 {0x8023, 7}}));
  // Record 0x0204 ends as keep list 2: sections with flag 2, then the
  // carried types found in list B as the print server held it before.
  EXPECT_EQ(parse_flash_list(t.records[kRowFlashListB]),
            (std::vector<ListEntry>{{0xC000, 3}, {0xC000, 3}, {0xC002, 3}}));
  // Low byte first this is 0x0204, the record that holds keep list 2.
  EXPECT_EQ(t.records[kRowFlashSelect], (std::vector<uint8_t>{0x04, 0x02}));
  // The first reset enters the loader and the second follows the programming. Both use the value
  // 1, unlike the 2 that follows a failed transfer.
  EXPECT_EQ(t.resets, (std::vector<int>{1, 1}));
  EXPECT_EQ(t.commands(66).size(), 1u);
  EXPECT_EQ(t.commands(64).size(), 2u);
}

// Runs the same file against two models and compares the idle time in front of the blocks. Just
// model 4 pauses, for 500 ms.
TEST_F(ProcedureTest, ColvyPausesBeforeEveryFifthBlock) {
  FirstGenerationFile f;
  // 2000 bytes make five blocks and 2400 make six, eleven in all. The pauses are expected before
  // the blocks with index 0, 5 and 10.
  f.sections = {{0xC000, 3, 2, 1, 2000}, {0xC001, 3, 2, 1, 2400}};
  const auto path = write("BFLASH.BRL", f.build());
  for (uint32_t model : {4u, 8u}) {
    SCOPED_TRACE(model == 4 ? "Colvy" : "Sendra");
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, {}, model);
    fill_directory(t);
    Progress caller;
    ASSERT_EQ(update_first_generation(t, path, {}, caller), 0);
    std::vector<uint64_t> pauses;
    uint64_t last = 0;
    for (const test_files::Exchange& e : t.log) {
      if (e.command == kCmdBlock) pauses.push_back(e.at_ms - last);
      // Updated for each exchange, not just for blocks, so that a pause is measured from whatever
      // command came directly before the block.
      last = e.at_ms;
    }
    ASSERT_EQ(pauses.size(), 5u + 6u);
    const std::vector<uint64_t> colvy = {500, 0, 0, 0, 0, 500, 0, 0, 0, 0, 500};
    EXPECT_EQ(pauses, model == 4 ? colvy : std::vector<uint64_t>(11, 0));
  }
}

TEST_F(ProcedureTest, FirstGenerationIgnoresCancel) {
  const auto path = write("BFLASH.BRL", sample_first_generation().build());
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, {}, 8);
  fill_directory(t);
  Recorder rec;
  // Answers 1 to each report in each stage, which would stop the other procedures early. This one
  // completes regardless.
  rec.answer = [](const Progress&) { return 1u; };
  Progress caller;
  EXPECT_EQ(update_first_generation(t, path, rec.reporter(), caller), 0);
  EXPECT_EQ(caller.result, 0u);
  EXPECT_TRUE(t.loader.image().programmed);
}

TEST_F(ProcedureTest, FirstGenerationFailures) {
  const auto path = write("BFLASH.BRL", sample_first_generation().build());
  struct Case {
    const char* what;
    std::function<void(LoaderTarget&)> set;
    int returned;
    uint32_t result;
    std::vector<int> resets;
  };
  // The resets show how far each case got. With the status unreadable nothing is reset; a loader
  // that stays silent after its restart has seen just the first reset. A refusal or silence during
  // the blocks adds a reset with 2, while a reply without a status word ends without one.
  const std::vector<Case> cases = {
      {"status unreadable", [](LoaderTarget& t) { t.status_fails = true; }, 2, 7, {}},
      {"silent after its restart",
       [](LoaderTarget& t) { t.loader.settings().silent_after_restart_ms = 10'000'000; },
       2,
       8,
       {1}},
      {"refuses a block",
       [](LoaderTarget& t) { t.loader.settings().refuse_block = 3; },
       2,
       4,
       {1, 2}},
      {"answers without a status word", [](LoaderTarget& t) { t.short_replies = 1; }, 2, 4, {1}},
      {"stops answering during the transfer",
       [](LoaderTarget& t) { t.loader.settings().silent_after_blocks = 2; },
       2,
       4,
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, {}, 8);
    fill_directory(t);
    // Applied after the target is built and filled, because the cases change the finished target
    // and its loader's settings directly.
    c.set(t);
    Progress caller;
    // A marker no stage uses here, which shows that a failure leaves this field of the caller's
    // record alone.
    caller.stage = 99;
    EXPECT_EQ(update_first_generation(t, path, {}, caller), c.returned);
    EXPECT_EQ(caller.result, c.result);
    EXPECT_EQ(caller.stage, 99u) << "only the result field is written";
    EXPECT_EQ(t.resets, c.resets);
    EXPECT_FALSE(t.loader.image().programmed);
  }
}

TEST_F(ProcedureTest, FirstGenerationCountsOverTheirLimitsEndWithResult7) {
  // 33 fixed entries that apply cannot be held by a 32-entry flash list.
  FirstGenerationFile f = sample_first_generation();
  f.fixed.clear();
  // The types 0x9000 to 0x9020 are all different, and each entry has the Ethernet bit 2. All 33
  // therefore apply, one more than the list holds.
  for (uint16_t i = 0; i < 33; ++i) f.fixed.push_back({static_cast<uint16_t>(0x9000 + i), i, 2});
  const auto path = write("BFLASH.BRL", f.build());
  LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, {}, 8);
  fill_directory(t);
  Progress caller;
  EXPECT_EQ(update_first_generation(t, path, {}, caller), 2);
  EXPECT_EQ(caller.result, kResultDeviceLists);
  // The limit is noticed while the lists are prepared, before the first reset, so the print server
  // keeps running as it was.
  EXPECT_EQ(t.firmware_commands(), 0u);
  EXPECT_TRUE(t.resets.empty());
}

// ---------------------------------------------------------------------------
// Malformed files reach no print server.

TEST_F(ProcedureTest, MalformedFilesAreRefusedWithNothingSent) {
  // Each bad file is a copy of this good one with a single change, so a refusal can be put down to
  // that change.
  auto fg = sample_first_generation().build();
  auto truncated = fg;
  // The section data would start at offset 2506, so a cut at 2000 bytes leaves even the header
  // incomplete.
  truncated.resize(2000);
  auto rules = fg;
  // The rules, the fixed entries and the sections have their counts at offsets 56, 398 and 910.
  // Each is raised to a number the format does not allow, with no entries added.
  test_files::put16(rules, 56, 86);
  auto fixed = fg;
  test_files::put16(fixed, 398, 86);
  auto sections = fg;
  test_files::put16(sections, 910, 89);
  auto outside = fg;
  // Offset 912 is where the first section's entry begins. The file's own size, written into this
  // field, makes the section reach beyond the last byte.
  test_files::put32(outside, 912 + 10, static_cast<uint32_t>(fg.size()));
  for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::vector<uint8_t>>>{
           {"truncated header", truncated},
           {"86 rules", rules},
           {"86 fixed entries", fixed},
           {"89 sections", sections},
           {"section outside the file", outside}}) {
    SCOPED_TRACE(what);
    LoaderTarget t(brelloc_sim::firmware::LoaderFamily::FirstGeneration, {}, 8);
    fill_directory(t);
    Progress caller;
    // The same file name is overwritten in each round, so the file must be written anew right
    // before the call.
    EXPECT_EQ(update_first_generation(t, write("bad.brl", bytes), {}, caller), 22);
    EXPECT_EQ(caller.result, kResultFileUnusable);
    EXPECT_TRUE(t.log.empty());
    EXPECT_TRUE(t.record_writes.empty()) << "the flash lists stay as they were";
    EXPECT_TRUE(t.resets.empty());
  }
  // It has the Miravo mark but just 100 bytes, so the Miravo procedure refuses it for its length.
  // The Dunmar procedure below has to refuse it as well.
  const auto short_file = write("short.upd", test_files::simple_file(0xDEAD, 100));
  LoaderTarget m(brelloc_sim::firmware::LoaderFamily::Miravo, {}, 16);
  Progress caller;
  EXPECT_EQ(update_miravo(m, short_file, {}, caller), 22);
  EXPECT_EQ(update_miravo(m, (dir_ / "absent.upd").string(), {}, caller), 22);
  // Checked once for both calls above, the short file and the absent one, since they share the
  // target.
  EXPECT_TRUE(m.log.empty());
  EXPECT_TRUE(m.resets.empty());
  LoaderTarget d(brelloc_sim::firmware::LoaderFamily::Dunmar, {}, 512);
  EXPECT_EQ(update_dunmar(d, short_file, Format::Dunmar, {}, caller), 22);
  EXPECT_TRUE(d.log.empty());
}

}  // namespace
}  // namespace kestrad::firmware
