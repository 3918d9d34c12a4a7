/*
 * Replaces the firmware of a print server by one of three procedures, each of which opens its
 * update file before it sends anything. A Progressor carries the stage, the byte count and the
 * cancel wish through a procedure, and its record is copied to the caller on the ways out that get
 * far enough. Status words come back through send_status, so a short reply counts as a refusal in
 * all three. The first-generation path has the strictest order: flash lists and directory are read
 * and turned into carry and keep lists before list B is overwritten and the loader is started, and
 * the saved keep lists go back after the transfer.
 */
#include "firmware.h"

#include <algorithm>
#include <array>

#include "kestrad.h"
#include "platform/bytes.h"
#include "platform/clock.h"

namespace kestrad::firmware {

namespace {

constexpr uint8_t kFlashDirectoryClass = 0x50;
// build_carry_list takes a u32 at offset 30 of a record, so 34 bytes are the least that hold it
// whole.
constexpr uint16_t kDirectoryReadLength = 34;
// 32 entries of two u16 words make 128 bytes, the size of a flash list record.
constexpr size_t kFlashListBytes = kMaxListEntries * 4;
constexpr size_t kStatusRecordSize = 251;
// The u16 here becomes m, against which the masks of sections, rules and fixed entries are tested.
constexpr size_t kInterfaceCodeOffset = 103;
// Replies are preset with this word, so that a reply too short to carry its
// status reads as a refusal, never as success.
constexpr uint16_t kReplyPreset = 0xCDCD;

// The procedure's own progress record and the caller's reporter. A cancel
// asked for at any report is kept until the procedure reaches a point at
// which it can stop.
class Progressor {
 public:
  Progressor(const Reporter& report, uint32_t total) : report_(report) { record_.total = total; }

  Progress& record() { return record_; }
  void stage(uint32_t s) { record_.stage = s; }
  // The sum is formed in 64 bits and capped at total, so it can neither wrap nor pass the end:
  // with total 1000 and done 900, a block of 400 gives 1000.
  void add_done(size_t bytes) {
    record_.done =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{record_.done} + bytes, record_.total));
  }
  void set_done(uint32_t done) { record_.done = done; }
  // Only the answer 1 sets the flag, and no later answer clears it. The procedure has to ask
  // cancel_requested itself; nothing is interrupted from here.
  void message() {
    if (report_ && report_(record_) == 1) cancel_ = true;
  }
  bool cancel_requested() const { return cancel_; }

 private:
  // Held by reference, so the Reporter must outlive the Progressor.
  const Reporter& report_;
  Progress record_;
  bool cancel_ = false;
};

// Waits `wait_ms`, then asks whether the print server answers until it does
// or the window has passed.
bool wait_until_alive(Target& target, uint64_t wait_ms) {
  // The wait comes before the first check because a print server that has not yet gone down for
  // its reset could still answer and be taken for the restarted one.
  platform::sleep_ms(wait_ms);
  // The window starts after the wait, so with a wait of 30 s the checks go on until about 90 s
  // after the call.
  const uint64_t deadline = platform::now_ms() + kReachabilityWindowMs;
  for (;;) {
    // Taken before the check, so that the time the check used counts towards the gap: a failure
    // after 200 ms is followed by 800 ms of sleep, one after 1500 ms by none.
    const uint64_t tried = platform::now_ms();
    if (target.is_alive() == 0) return true;
    const uint64_t now = platform::now_ms();
    // Tested only after a failed check, so the print server is asked at least once and an answer
    // to a late check still counts.
    if (now >= deadline) return false;
    // A check that fails at once (no route) is not repeated in a busy loop.
    if (now - tried < kReachabilityGapMs) platform::sleep_ms(kReachabilityGapMs - (now - tried));
  }
}

// Sends a firmware command and reads the u16 at `status_at` of its reply of
// `reply_size` bytes. Returns 16 on a transport failure, else 0 with the
// status in `status` (the preset when the reply does not reach it).
int send_status(Target& target, uint16_t command, std::span<const uint8_t> request,
                size_t reply_size, size_t status_at, uint16_t& status) {
  constexpr uint16_t preset = kReplyPreset;
  std::array<uint8_t, 16> reply{};
  // Keeps the span handed to send within the local buffer.
  reply_size = std::min(reply_size, reply.size());
  // The preset is laid down low byte first, the order in which u16le reads it back.
  for (size_t i = 0; i + 1 < reply_size; i += 2) {
    reply[i] = static_cast<uint8_t>(preset);
    reply[i + 1] = static_cast<uint8_t>(preset >> 8);
  }
  size_t got = 0;
  if (target.send(command, kFirmwareClass, request, std::span(reply.data(), reply_size), got) !=
      0) {
    return DM_ERR_COMM;
  }
  platform::ByteReader r(reply.data(), reply_size);
  r.seek(status_at);
  // Both bytes of the status must have arrived. With the status at offset 2, a reply of 3 bytes
  // gives the preset and one of 4 bytes gives the word itself; a half-received word would
  // otherwise mix with preset bytes.
  status = got >= status_at + 2 ? r.u16le() : preset;
  return 0;
}

// Walks the record directory from its start up to and including its end
// record 0x8023, calling visit for every record.
template <typename Visit>
void walk_directory(Target& target, Visit&& visit) {
  // All ones asks for the first record; after that the handle of the record just read is the
  // cursor for the next one.
  uint32_t handle = 0xFFFFFFFFu;
  for (size_t i = 0; i < kMaxDirectoryRecords; ++i) {
    RawRecord rec;
    if (target.read_raw(kFlashDirectoryClass, kAnyRecordType, handle, kDirectoryReadLength, rec) !=
        0) {
      return;
    }
    // Visited before the end test, because the end record belongs in the flash lists as well.
    visit(rec);
    if (rec.type == kDirEnd) return;
    if (rec.handle == handle) return;  // the chain does not advance
    handle = rec.handle;
  }
}

// Supplies the second word of a list entry rebuilt from the directory, which yields only types.
// The list types 0x8021 and 0x8022 take the default, 3.
uint16_t second_word_of(uint16_t type) {
  switch (type) {
    case kDirBoot:
      return 0;
    case kDirLoader:
      return 1;
    case kDirEnd:
      return 7;
    default:
      return 3;
  }
}

// Drops entries past the 32nd without a sign, unlike build_keep_list, which reports the overflow.
void push_bounded(std::vector<ListEntry>& list, ListEntry e) {
  if (list.size() < kMaxListEntries) list.push_back(e);
}

// Keeps the first entry of each type and the order of the list. The second word is not compared,
// so two entries that differ only there count as duplicates.
void remove_duplicates(std::vector<ListEntry>& list) {
  std::vector<ListEntry> out;
  for (const ListEntry& e : list) {
    if (std::none_of(out.begin(), out.end(),
                     [&](const ListEntry& o) { return o.type == e.type; })) {
      out.push_back(e);
    }
  }
  list = std::move(out);
}

// Records the flash lists of the print server's directory as records 0x0204
// (list B) and 0x0203 (list A). Its outcome is not used.
void record_flash_lists(Target& target) {
  std::vector<ListEntry> a;
  std::vector<ListEntry> b;
  // Each list names its own record in the place where the directory has list A. The types 0x8000,
  // 0x8021, 0x8022, 0xC000, 0x8023 give A as 0x8000, 0x8021, 0xC000, 0x8023 and B as 0x8000,
  // 0x8022, 0xC000, 0x8023, which is why the directory's own 0x8022 is passed over.
  walk_directory(target, [&](const RawRecord& rec) {
    if (rec.type == kDirListB) return;
    if (rec.type == kDirListA) {
      push_bounded(a, {kDirListA, second_word_of(kDirListA)});
      push_bounded(b, {kDirListB, second_word_of(kDirListB)});
      return;
    }
    push_bounded(a, {rec.type, second_word_of(rec.type)});
    push_bounded(b, {rec.type, second_word_of(rec.type)});
  });
  remove_duplicates(a);
  remove_duplicates(b);
  // List A is written only once list B has been taken, so a failed first write leaves A alone.
  if (target.write_record(kRowFlashListB, encode_flash_list(b)) == 0) {
    target.write_record(kRowFlashListA, encode_flash_list(a));
  }
}

// The type and the mask must match in the same rule; a rule for t whose mask does not admit m has
// no effect.
bool rule_applies(const FirstGenerationHeader& h, uint16_t m, uint16_t t) {
  return std::any_of(h.rules.begin(), h.rules.end(),
                     [&](const RecordRule& r) { return r.type == t && applies(r.mask, m); });
}

bool section_applies(const FirstGenerationHeader& h, uint16_t m, uint16_t t) {
  return std::any_of(h.sections.begin(), h.sections.end(),
                     [&](const Section& s) { return s.id == t && applies(s.mask, m); });
}

// The records of the directory that the update does not supply; false when
// there are more than 85.
bool build_carry_list(Target& target, const FirstGenerationHeader& h, uint16_t m,
                      std::vector<CarryEntry>& out) {
  out.clear();
  bool fits = true;
  walk_directory(target, [&](const RawRecord& rec) {
    if (!carried(h, m, rec.type)) return;
    // Zero-filled, so a record shorter than 34 bytes still gives a defined length: missing bytes
    // read as 0.
    std::array<uint8_t, kDirectoryReadLength> first{};
    std::copy_n(rec.data.begin(), std::min(rec.data.size(), first.size()), first.begin());
    platform::ByteReader r(first.data(), first.size());
    r.seek(30);
    // A record whose word is 1000 is carried with length 1042, one that ends before offset 30 with
    // length 42.
    const uint32_t length = r.u32le() + 42;
    // Exactly 85 entries fit. The 86th turns the result false, and the walk goes on without adding
    // more.
    if (out.size() == kMaxCarryEntries) {
      fits = false;
      return;
    }
    out.push_back({rec.type, length, rec.handle});
  });
  return fits;
}

// One count byte, then 10 bytes for each entry. The limit of 85 keeps the count within its byte
// and the request at 851 bytes or fewer.
std::vector<uint8_t> encode_carry_list(const std::vector<CarryEntry>& carry) {
  platform::ByteWriter w;
  w.u8(static_cast<uint8_t>(carry.size()));
  for (const CarryEntry& c : carry) w.u16le(c.type).u32le(c.length).u32le(c.handle);
  return w.take();
}

std::vector<uint8_t> encode_section_plan(const FirstGenerationHeader& h, uint16_t m) {
  // The applying sections are gathered first because their count precedes them in the request. The
  // pointers refer into h, which outlives this call.
  std::vector<const Section*> plan;
  for (const Section& s : h.sections) {
    if (applies(s.mask, m)) plan.push_back(&s);
  }
  platform::ByteWriter w;
  w.u8(h.mode).u8(static_cast<uint8_t>(plan.size()));  // at most 88 sections
  // File order matters: the blocks are sent later in this same order.
  for (const Section* s : plan) w.u16le(s->id).u32le(s->length);
  return w.take();
}

int read_list(Target& target, int row, std::vector<ListEntry>& out) {
  std::array<uint8_t, kFlashListBytes> buf{};
  size_t length = 0;
  const int rc = target.read_record(row, buf, length);
  if (rc != 0) return rc;
  // The length is capped at the buffer, so a larger reported length cannot stretch the span past
  // it.
  out = parse_flash_list(std::span(buf.data(), std::min(length, buf.size())));
  return 0;
}

// First-generation command with a 16-byte reply whose first u16 is 0 when
// the print server took it.
bool first_generation_command(Target& target, uint16_t command, std::span<const uint8_t> request) {
  // A transport failure, a refusal and a reply too short for its status all come out as false;
  // callers do not tell them apart.
  uint16_t status = 0;
  if (send_status(target, command, request, 16, 0, status) != 0) return false;
  return status == 0;
}

}  // namespace

// Reading stops at a type of 0, at fewer than 4 remaining bytes or after 32 entries. The bytes 00
// 80 00 00 23 80 07 00 00 00 00 00 give the entries 0x8000 with 0 and 0x8023 with 7.
std::vector<ListEntry> parse_flash_list(std::span<const uint8_t> record) {
  std::vector<ListEntry> list;
  platform::ByteReader r(record);
  while (list.size() < kMaxListEntries && r.remaining() >= 4) {
    ListEntry e;
    e.type = r.u16le();
    e.second = r.u16le();
    if (e.type == 0) break;
    list.push_back(e);
  }
  return list;
}

// Writes no end entry: three entries give 12 bytes and an empty list gives none.
std::vector<uint8_t> encode_flash_list(const std::vector<ListEntry>& list) {
  platform::ByteWriter w;
  for (size_t i = 0; i < list.size() && i < kMaxListEntries; ++i) {
    w.u16le(list[i].type).u16le(list[i].second);
  }
  return w.take();
}

// An applying rule wins in either mode. Under mode 0 the type alone then decides, so 0xC001 is
// carried and 0x8010 is not; under other modes a type is carried unless an applying section has it
// as its id.
bool carried(const FirstGenerationHeader& h, uint16_t m, uint16_t t) {
  if (rule_applies(h, m, t)) return false;
  if (h.mode == 0) return t >= kFirstApplicationRecord;
  return !section_applies(h, m, t);
}

bool build_keep_list(const FirstGenerationHeader& h, uint16_t m,
                     const std::vector<CarryEntry>& carry, const std::vector<ListEntry>& list,
                     uint16_t flag, std::vector<ListEntry>& out) {
  out.clear();
  bool fits = true;
  // The 32nd entry still fits; one more makes the result false and is left out.
  auto add = [&](ListEntry e) {
    if (out.size() == kMaxListEntries) {
      fits = false;
      return;
    }
    out.push_back(e);
  };
  if (h.mode == 0) {
    // Under mode 0 the new sections come first. The flag picks those meant for the list being
    // built: the caller passes 1 for list A and 2 for list B.
    for (const Section& s : h.sections) {
      if (applies(s.mask, m) && (s.flags & flag) != 0) add({s.id, s.second});
    }
    // Carried records follow in the order of the carry list. Their second word has to come from
    // the flash list, as a CarryEntry holds none; a carried type absent from the flash list is
    // left out.
    for (const CarryEntry& c : carry) {
      for (const ListEntry& e : list) {
        if (e.type == c.type) add(e);
      }
    }
  } else {
    // Under other modes the existing list is the base and keeps its order, less the types that a
    // rule covers.
    for (const ListEntry& e : list) {
      if (!rule_applies(h, m, e.type)) add(e);
    }
    for (const Section& s : h.sections) {
      if (!applies(s.mask, m) || (s.flags & 1) == 0) continue;
      // Looks in out, which grows in this loop, so a section id that occurs twice is added once.
      const bool present =
          std::any_of(out.begin(), out.end(), [&](const ListEntry& e) { return e.type == s.id; });
      if (!present) add({s.id, s.second});
    }
  }
  return fits;
}

int update_first_generation(Target& target, const std::string& path, const Reporter& report,
                            Progress& caller) {
  // The file is checked whole before the print server is touched at all,
  // so an unusable file leaves the flash lists as they were.
  UpdateFile file;
  if (UpdateFile::open(path, Format::FirstGeneration, file) != FileError::None) {
    caller.result = kResultFileUnusable;
    return DM_ERR_UPDATE_FILE;
  }
  const FirstGenerationHeader& h = file.first_generation();

  // Has to precede the read_list calls below, which then see the lists as rebuilt here wherever
  // the writes were taken.
  record_flash_lists(target);
  Progressor p(report, file.size());
  p.stage(kStageStarting);
  p.message();
  p.stage(kStageHeader);
  p.message();

  std::array<uint8_t, kStatusRecordSize> status{};
  if (target.read_full_status(status) != 0) {
    caller.result = kResultDeviceLists;
    return DM_ERR_GENERAL;
  }
  platform::ByteReader sr(status.data(), status.size());
  sr.seek(kInterfaceCodeOffset);
  const uint16_t m = sr.u16le();

  std::vector<ListEntry> list_a, list_b, keep1, keep2;
  std::vector<CarryEntry> carry1, carry2;
  // The chain stops at the first failure. Both flash lists must be read before list B is
  // overwritten below. The directory is walked once for each list; carry1 is also sent to the
  // loader, while carry2 only feeds keep2.
  bool lists_ok =
      read_list(target, kRowFlashListA, list_a) == 0 && build_carry_list(target, h, m, carry1) &&
      build_keep_list(h, m, carry1, list_a, 1, keep1) &&
      read_list(target, kRowFlashListB, list_b) == 0 && build_carry_list(target, h, m, carry2) &&
      build_keep_list(h, m, carry2, list_b, 2, keep2);
  if (lists_ok) {
    // List B is replaced by the fixed entries that apply to m. Its earlier contents live on only
    // through keep2, which is written back near the end.
    std::vector<ListEntry> fixed;
    for (const FixedEntry& e : h.fixed) {
      if (!applies(e.mask, m)) continue;
      // A 33rd entry fails the update before the write, so list B is still as it was.
      if (fixed.size() == kMaxListEntries) {
        lists_ok = false;
        break;
      }
      fixed.push_back({e.type, e.value});
    }
    lists_ok = lists_ok && target.write_record(kRowFlashListB, encode_flash_list(fixed)) == 0;
  }
  if (!lists_ok) {
    caller.result = kResultDeviceLists;
    return DM_ERR_GENERAL;
  }

  // Low byte first: record number 0x0204 goes out as 04 02.
  const std::array<uint8_t, 2> select{static_cast<uint8_t>(kRecordFlashListB),
                                      static_cast<uint8_t>(kRecordFlashListB >> 8)};
  if (target.write_record(kRowFlashSelect, select) != 0) {
    caller.result = kResultCommand;
    return DM_ERR_GENERAL;
  }

  // The result is not looked at; the wait below decides whether the print server came back.
  target.reset(kResetLoader);
  p.stage(kStageRestarting);
  p.message();
  if (!wait_until_alive(target, kFirstGenerationRestartWaitMs)) {
    caller.result = kResultNoAnswer;
    return DM_ERR_GENERAL;
  }

  // With nothing to carry the command is left out altogether, not sent with a count of 0.
  if (!carry1.empty() &&
      !first_generation_command(target, kCmdCarryList, encode_carry_list(carry1))) {
    caller.result = kResultCommand;
    return DM_ERR_GENERAL;
  }
  if (!first_generation_command(target, kCmdSectionPlan, encode_section_plan(h, m))) {
    caller.result = kResultCommand;
    return DM_ERR_GENERAL;
  }

  // Any failure from here on restarts the print server normally.
  auto fail = [&](uint32_t result) -> int {
    target.reset(kResetNormal);
    caller.result = result;
    return DM_ERR_GENERAL;
  };
  p.stage(kStageTransferring);
  p.message();
  const bool colvy = target.model_bit() == kModelColvy;
  std::array<uint8_t, kMaxBlock> block{};
  // A block request holds data only, with no section number or offset. The same filter and order
  // as in encode_section_plan, with a section end after each, are what tie the blocks to the plan.
  for (const Section& s : h.sections) {
    if (!applies(s.mask, m)) continue;
    uint64_t offset = s.offset;
    uint32_t left = s.length;
    // Counts within one section, so the Colvy also pauses before the first block of each section.
    // A section of 1000 bytes goes out as 400, 400 and 200; an empty one sends just its end
    // command.
    for (size_t n = 0; left > 0; ++n) {
      // The Colvy's flash writes fall behind without a pause every five blocks.
      if (colvy && n % 5 == 0) platform::sleep_ms(kColvyPauseMs);
      const size_t count = std::min<size_t>(left, kMaxBlock);
      const auto data = std::span(block.data(), count);
      if (!file.read_at(offset, data)) return fail(kResultFileRead);
      if (!first_generation_command(target, kCmdBlock, data)) return fail(kResultCommand);
      offset += count;
      left -= static_cast<uint32_t>(count);
      p.add_done(count);
      p.message();  // a first-generation print server cannot stop a transfer
    }
    if (!first_generation_command(target, kCmdSectionEnd, {})) return fail(kResultCommand);
  }

  // The total is the size of the file, while only section data was counted, so the count is moved
  // to the end here.
  p.set_done(p.record().total);
  p.message();
  platform::ByteWriter keep;
  // An 8-byte head goes before the entries: record number, byte length and a zero word. Five
  // entries give a length of 20.
  keep.u16le(kRecordFlashListA).u32le(static_cast<uint32_t>(4 * keep1.size())).u16le(0);
  keep.bytes(encode_flash_list(keep1));
  if (!first_generation_command(target, kCmdKeepList, keep.data())) return fail(kResultCommand);

  p.stage(kStageProgramming);
  p.message();
  std::array<uint8_t, 16> program_reply{};
  target.send_with_retries(kCmdProgram, kFirmwareClass, {}, program_reply, kProgramTimeoutSeconds,
                           kProgramTries);
  platform::sleep_ms(kFirstGenerationProgramWaitMs);
  std::vector<ListEntry> kept;
  // parse_flash_list ends a list at type 0, so such an entry would hide those behind it.
  std::copy_if(keep2.begin(), keep2.end(), std::back_inserter(kept),
               [](const ListEntry& e) { return e.type != 0; });
  // Puts list B back in place of the fixed entries, and must do so before the reset below.
  target.write_record(kRowFlashListB, encode_flash_list(kept));

  p.stage(kStageRestarting);
  p.message();
  target.reset(kResetLoader);
  file.close();
  p.record().result = kResultOk;
  // Only this way out hands over the whole record; the failures above set the result field alone.
  caller = p.record();
  return 0;
}

int update_miravo(Target& target, const std::string& path, const Reporter& report,
                  Progress& caller) {
  UpdateFile file;
  // Unlike the first-generation procedure, this leaves the caller's record untouched.
  if (UpdateFile::open(path, Format::Miravo, file) != FileError::None) return DM_ERR_UPDATE_FILE;
  Progressor p(report, file.size());

  target.reset(kResetMiravoLoader);
  p.stage(kStageRestarting);
  p.message();
  if (!wait_until_alive(target, kMiravoRestartWaitMs)) {
    caller.result = kResultNoAnswer;
    return DM_ERR_GENERAL;
  }

  p.stage(kStageTransferring);
  uint32_t result = kResultOk;
  // Room for the block number comes first, so the file data is read straight into its place in the
  // request.
  std::array<uint8_t, 4 + kMaxBlock> request{};
  uint32_t number = 0;
  // The offset moves only after an accepted block, and any other outcome ends the loop, so no
  // block is repeated. A file of 1000 bytes goes as number 0 with 400 bytes, 1 with 400 and 2 with
  // 200.
  for (uint64_t offset = 0; offset < file.size() && result == kResultOk; ++number) {
    const size_t count = std::min<uint64_t>(kMaxBlock, file.size() - offset);
    if (!file.read_at(offset, std::span(request.data() + 4, count))) {
      result = kResultFileRead;
      break;
    }
    platform::ByteWriter(std::span(request.data(), 4)).u32le(number);
    uint16_t status = 0;
    if (send_status(target, kCmdBlock, std::span(request.data(), 4 + count), 2, 0, status) != 0) {
      result = kResultCommand;
    } else if (status != 0) {
      result = kResultRefused;
    } else {
      offset += count;
      p.add_done(count);
      p.message();
      // Also looked at after the last block: a cancel there still prevents the programming. One
      // asked for during the restart takes effect after the first accepted block.
      if (p.cancel_requested()) result = kResultCancelled;
    }
  }
  const bool whole = result == kResultOk;
  file.close();

  if (whole) {
    p.stage(kStageProgramming);
    p.message();
    // The program command is sent only if the section end was accepted. Cancel requests no longer
    // count here.
    for (uint16_t command : {kCmdSectionEnd, kCmdProgram}) {
      uint16_t status = 0;
      if (send_status(target, command, {}, 2, 0, status) != 0) {
        result = kResultCommand;
      } else if (status != 0) {
        result = kResultRefused;
      }
      if (result != kResultOk) break;
    }
    p.message();
  } else {
    target.reset(kResetNormal);
  }

  // Set before the last report, so that the reporter sees the outcome too.
  p.record().result = result;
  p.stage(kStageRestarting);
  p.message();
  caller = p.record();
  return result == kResultOk ? DM_OK : DM_ERR_GENERAL;
}

namespace {

// The transfer request of the Dunmar families: operation, data length and
// 4 zero bytes, then the data.
constexpr size_t kTransferHeader = 8;

// Sends a transfer request whose data is already in place after the header
// room (the blocks are read from the file straight into it); returns the
// print server's code (0 and 9 are success), 4 on a transport failure.
uint32_t transfer(Target& target, uint16_t operation, std::span<uint8_t> request) {
  // The request must be at least 8 bytes long. For a data operation with 400 bytes the header
  // reads 02 00 90 01 00 00 00 00.
  platform::ByteWriter(request.first(kTransferHeader))
      .u16le(operation)
      .u16le(static_cast<uint16_t>(request.size() - kTransferHeader))
      .u32le(0);
  uint16_t code = 0;
  if (send_status(target, kCmdTransfer, request, 4, 2, code) != 0) {
    return kResultCommand;
  }
  // Code 9 is folded into 0, so callers need one comparison. Other codes pass unchanged into the
  // caller's result, including the preset 0xCDCD of a short reply.
  return code == 9 ? uint32_t{kResultOk} : uint32_t{code};
}

// A transfer request without data.
uint32_t transfer(Target& target, uint16_t operation) {
  std::array<uint8_t, kTransferHeader> request{};
  return transfer(target, operation, request);
}

}  // namespace

int update_dunmar(Target& target, const std::string& path, Format format, const Reporter& report,
                  Progress& caller) {
  UpdateFile file;
  if (UpdateFile::open(path, format, file) != FileError::None) return DM_ERR_UPDATE_FILE;
  Progressor p(report, file.size());

  p.stage(kStageConnecting);
  p.message();
  const std::array<uint8_t, 6> begin{};
  uint16_t code = 0;
  // Here only 0 is success; the 9 that transfer accepts counts as a refusal.
  if (send_status(target, kCmdBeginUpdate, begin, 4, 2, code) != 0 || code != 0) {
    caller.result = kResultBeginRefused;
    return DM_ERR_GENERAL;
  }

  // One buffer serves the header and the data blocks, so kHeaderSize must not exceed kMaxBlock.
  std::array<uint8_t, kTransferHeader + kMaxBlock> request{};
  // The request with `count` bytes of data, read into it from the file.
  auto with_data = [&](size_t count) { return std::span(request.data(), kTransferHeader + count); };
  auto data_of = [&](size_t count) { return std::span(request.data() + kTransferHeader, count); };
  if (!file.read_at(0, data_of(kHeaderSize))) {
    caller.result = kResultFileRead;
    return DM_ERR_GENERAL;
  }
  if (const uint32_t rc = transfer(target, kOpHeader, with_data(kHeaderSize)); rc != kResultOk) {
    // The header's own code is what the caller gets; the outcome of the abort is not looked at.
    caller.result = rc;
    transfer(target, kOpAbort);
    return DM_ERR_GENERAL;
  }

  p.stage(kStageTransferring);
  p.message();
  uint32_t result = kResultOk;
  bool committed_or_tried = false;
  // The header has already gone out, so data starts behind it. The file must be at least
  // kHeaderSize long, or the unsigned subtraction below would wrap.
  for (uint64_t offset = kHeaderSize;;) {
    const size_t count = std::min<uint64_t>(kMaxBlock, file.size() - offset);
    if (count == 0) {
      // The header was never added to the count, so the data alone does not bring it up to the
      // total.
      p.set_done(p.record().total);
      p.message();
      p.stage(kStageProgramming);
      p.message();
      result = transfer(target, kOpEnd);
      if (result == kResultOk) {
        // Set before the commit is sent: if its reply is lost, the print server may have committed
        // all the same, and an abort must not follow.
        committed_or_tried = true;
        result = transfer(target, kOpCommit);
        // What was cached describes the firmware just replaced.
        if (result == kResultOk) target.flush_after_update();
      }
      break;
    }
    if (!file.read_at(offset, data_of(count))) {
      result = kResultFileRead;
      break;
    }
    result = transfer(target, kOpData, with_data(count));
    if (result != kResultOk) break;
    offset += count;
    p.add_done(count);
    p.message();
    if (p.cancel_requested()) {
      result = kResultCancelled;
      break;
    }
  }
  // Covers a failed read, a refused block, a cancel and a refused end. The count goes back to 0
  // because none of the data sent takes effect.
  if (result != kResultOk && !committed_or_tried) {
    p.set_done(0);
    transfer(target, kOpAbort);
  }

  file.close();
  p.record().result = result;
  p.message();
  caller = p.record();
  return result == kResultOk ? DM_OK : DM_ERR_GENERAL;
}

}  // namespace kestrad::firmware
