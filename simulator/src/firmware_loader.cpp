/*
 * Plays the update side of a print server: it collects a firmware image sent in blocks and answers
 * each step with a status, including the refusals and silences set in LoaderSettings. on_reset
 * decides whether a restart enters the loader; for Dunmar and Ostrana a begin command does that
 * instead. handle passes each command to the family's method, which checks its place in the
 * sequence against shared state such as in_loader_, ended_ and the section or block position, and
 * stores the data in image_. Once the image is marked programmed, programmed_version reads the new
 * version from its header.
 */
#include "firmware_loader.h"

#include <utility>

#include "platform/bytes.h"

namespace brelloc_sim::firmware {

namespace {

constexpr uint8_t kClass = 34;
constexpr size_t kMaxBlock = 400;
constexpr size_t kHeader = 128;
constexpr size_t kVersionAt = 46;

// Status words of the first generation and Miravo loaders.
constexpr uint16_t kTaken = 0;
constexpr uint16_t kNotLoading = 1;
constexpr uint16_t kRefusedBlock = 2;
constexpr uint16_t kOutOfOrder = 3;
constexpr uint16_t kMalformed = 4;

// Dunmar families' codes.
constexpr uint16_t kCodeOk = 0;
constexpr uint16_t kCodeNoUpdate = 1;
constexpr uint16_t kCodeChecksum = 2;
constexpr uint16_t kCodeAlsoOk = 9;

// The status goes low byte first and zeros fill the rest: 3 in a 16-byte reply is 03 00 and 14
// zeros. size must be at least 2.
std::vector<uint8_t> status_reply(uint16_t status, size_t size) {
  std::vector<uint8_t> r(size, 0);
  r[0] = static_cast<uint8_t>(status);
  r[1] = static_cast<uint8_t>(status >> 8);
  return r;
}

std::vector<uint8_t> code_reply(uint16_t code) {
  return {0, 0, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
}

}  // namespace

FirmwareLoader::FirmwareLoader(LoaderFamily family, LoaderSettings settings)
    : family_(family), settings_(std::move(settings)) {}

LoaderAnswer FirmwareLoader::reply(std::vector<uint8_t> bytes, uint64_t delay_ms) {
  LoaderAnswer a;
  a.kind = LoaderAnswer::Kind::Reply;
  a.reply = std::move(bytes);
  a.delay_ms = delay_ms;
  return a;
}

// Returns true to refuse. A refused block is not counted, so with refuse_block 3 three blocks pass
// and the fourth fails each time it is sent again within the transfer. Callers check order and
// size first, so blocks rejected there do not move the count. Silence starts after the block that
// reaches the limit, which itself still gets its answer.
bool FirmwareLoader::take_block() {
  const uint32_t n = image_.blocks;
  if (settings_.refuse_block && *settings_.refuse_block == n) return true;
  ++image_.blocks;
  if (settings_.silent_after_blocks && image_.blocks >= *settings_.silent_after_blocks) {
    silenced_ = true;
  }
  return false;
}

// Entering the loader takes the family's own reset value, 1 or 0x0103; other families never enter
// this way. A pending boot comes first: the restart after programming leaves the loader even with
// value 1, and only a further one enters it again. Returns silent_after_restart_ms on entering,
// otherwise 0.
uint64_t FirmwareLoader::on_reset(uint16_t value) {
  const bool loader_value = (family_ == LoaderFamily::FirstGeneration && value == 1) ||
                            (family_ == LoaderFamily::Miravo && value == 0x0103);
  if (!loader_value || pending_boot_) {
    // A normal restart, or the restart that boots a freshly programmed image.
    in_loader_ = false;
    pending_boot_ = false;
    return 0;
  }
  in_loader_ = true;
  image_ = {};
  current_section_ = 0;
  next_block_ = 0;
  ended_ = false;
  return settings_.silent_after_restart_ms;
}

std::optional<std::string> FirmwareLoader::programmed_version() const {
  if (!image_.programmed || image_.file.size() < kHeader) return std::nullopt;
  platform::ByteReader r(image_.file.data(), kHeader);
  r.seek(kVersionAt);
  return r.fixed_string(20);
}

LoaderAnswer FirmwareLoader::handle(uint16_t command, uint8_t command_class,
                                    std::span<const uint8_t> request) {
  if (silenced_) {
    LoaderAnswer a;
    a.kind = LoaderAnswer::Kind::Silent;
    return a;
  }
  if (command_class != kClass) return {};
  switch (family_) {
    case LoaderFamily::FirstGeneration:
      return first_generation(command, request);
    case LoaderFamily::Miravo:
      return miravo(command, request);
    case LoaderFamily::Dunmar:
    case LoaderFamily::Ostrana:
      return dunmar(command, request);
  }
  return {};
}

LoaderAnswer FirmwareLoader::first_generation(uint16_t command, std::span<const uint8_t> request) {
  constexpr size_t kReply = 16;
  // Commands outside this family are sorted out first, so they get the empty answer in or out of
  // the loader, while known ones get kNotLoading outside it.
  switch (command) {
    case 58:
    case 60:
    case 62:
    case 64:
    case 66:
    case 68:
      break;
    default:
      return {};
  }
  if (!in_loader_) return reply(status_reply(kNotLoading, kReply));
  platform::ByteReader r(request);

  switch (command) {
    case 58: {  // carry list: count byte, count entries of 10 bytes
      const uint8_t count = r.u8();
      if (!r.ok() || request.size() != size_t{count} * 10 + 1) {
        return reply(status_reply(kMalformed, kReply));
      }
      image_.carry_list.assign(request.begin(), request.end());
      return reply(status_reply(kTaken, kReply));
    }
    case 60: {  // section plan: mode, n, n entries {u16 id, u32 length}
      const uint8_t mode = r.u8();
      const uint8_t n = r.u8();
      if (!r.ok() || request.size() != size_t{n} * 6 + 2) {
        return reply(status_reply(kMalformed, kReply));
      }
      image_.plan_mode = mode;
      // A new plan throws away sections already received. plan and sections are filled in step, so
      // one index, current_section_, serves both.
      image_.plan.clear();
      image_.sections.clear();
      for (uint8_t i = 0; i < n; ++i) {
        const uint16_t id = r.u16le();
        const uint32_t length = r.u32le();
        image_.plan.emplace_back(id, length);
        image_.sections.emplace_back(id, std::vector<uint8_t>{});
      }
      current_section_ = 0;
      return reply(status_reply(kTaken, kReply));
    }
    case 62: {  // one block of the current section
      if (current_section_ >= image_.plan.size()) return reply(status_reply(kOutOfOrder, kReply));
      auto& data = image_.sections[current_section_].second;
      const uint32_t planned = image_.plan[current_section_].second;
      // A block may not run past its section: with 1000 bytes planned and 800 held, 200 more are
      // taken and 201 are rejected. The sender therefore has to start a new block at each section
      // boundary.
      if (request.empty() || request.size() > kMaxBlock || data.size() + request.size() > planned) {
        return reply(status_reply(kMalformed, kReply));
      }
      if (take_block()) return reply(status_reply(kRefusedBlock, kReply));
      data.insert(data.end(), request.begin(), request.end());
      return reply(status_reply(kTaken, kReply));
    }
    case 64: {  // end of the current section
      // Only an exact fill closes a section, so one with a planned length of 0 can be closed
      // without any block.
      if (current_section_ >= image_.plan.size() ||
          image_.sections[current_section_].second.size() != image_.plan[current_section_].second) {
        return reply(status_reply(kOutOfOrder, kReply));
      }
      ++current_section_;
      return reply(status_reply(kTaken, kReply));
    }
    case 68: {  // keep list: {u16 0x0203, u32 length, u16 0, entries}
      const uint16_t type = r.u16le();
      const uint32_t length = r.u32le();
      r.u16le();
      // The 8 leading bytes must be read before remaining() is compared: a length of 8 needs a
      // request of 16 bytes.
      if (!r.ok() || type != 0x0203 || length % 4 != 0 || r.remaining() != length) {
        return reply(status_reply(kMalformed, kReply));
      }
      image_.keep_list.assign(request.begin(), request.end());
      return reply(status_reply(kTaken, kReply));
    }
    case 66: {  // program the flash: slow
      if (image_.plan.empty() || current_section_ != image_.plan.size()) {
        return reply(status_reply(kOutOfOrder, kReply));
      }
      image_.programmed = true;
      // in_loader_ stays set here; the next restart, whatever its value, boots the image and
      // clears both flags.
      pending_boot_ = true;
      return reply(status_reply(kTaken, kReply), settings_.program_ms);
    }
  }
  return {};
}

LoaderAnswer FirmwareLoader::miravo(uint16_t command, std::span<const uint8_t> request) {
  constexpr size_t kReply = 2;
  if (command != 62 && command != 64 && command != 66) return {};
  if (!in_loader_) return reply(status_reply(kNotLoading, kReply));
  platform::ByteReader r(request);

  switch (command) {
    case 62: {  // {u32 block number, data}
      const uint32_t number = r.u32le();
      const size_t size = r.remaining();
      if (!r.ok() || size == 0 || size > kMaxBlock || ended_) {
        return reply(status_reply(kMalformed, kReply));
      }
      // next_block_ moves only after a block is stored, so after a refusal the same number is
      // still the one expected.
      if (number != next_block_) return reply(status_reply(kOutOfOrder, kReply));
      if (take_block()) return reply(status_reply(kRefusedBlock, kReply));
      const auto data = r.rest();
      image_.file.insert(image_.file.end(), data.begin(), data.end());
      ++next_block_;
      return reply(status_reply(kTaken, kReply));
    }
    case 64: {  // end of the transfer: the file must be a Miravo update file
      platform::ByteReader f(image_.file);
      // Read low byte first, the file has to begin AD DE. A failed check leaves ended_ false, so
      // more blocks can follow and the check can be tried again.
      if (image_.file.size() < kHeader || f.u16le() != 0xDEAD) {
        return reply(status_reply(kMalformed, kReply));
      }
      ended_ = true;
      return reply(status_reply(kTaken, kReply));
    }
    case 66: {
      if (!ended_) return reply(status_reply(kOutOfOrder, kReply));
      // The Miravo restarts into its new firmware by itself.
      image_.programmed = true;
      in_loader_ = false;
      return reply(status_reply(kTaken, kReply));
    }
  }
  return {};
}

LoaderAnswer FirmwareLoader::dunmar(uint16_t command, std::span<const uint8_t> request) {
  if (command == 117) {
    if (request.size() != 6) return reply(code_reply(kCodeNoUpdate));
    // Only a begin code of 0 opens the transfer; unlike the operation codes below, 9 does not.
    if (settings_.begin_code == kCodeOk) {
      in_loader_ = true;
      image_ = {};
      header_taken_ = false;
      ended_ = false;
    }
    return reply(code_reply(settings_.begin_code));
  }
  if (command != 119) return {};

  // Each operation has 8 bytes in front: the operation, the data length and 4 bytes that are
  // skipped. The length must match what is left exactly.
  platform::ByteReader r(request);
  const uint16_t op = r.u16le();
  const uint16_t length = r.u16le();
  r.u32le();
  if (!r.ok() || r.remaining() != length) return reply(code_reply(kCodeNoUpdate));
  const auto data = r.rest();

  // A set code answers the operation; 9 still does the work, as 0 would.
  uint16_t code = kCodeOk;
  if (auto it = settings_.operation_codes.find(op); it != settings_.operation_codes.end()) {
    code = it->second;
  }
  if (op == 4) {  // abort: always taken
    image_.aborted = true;
    in_loader_ = false;
    return reply(code_reply(code));
  }
  if (!in_loader_) return reply(code_reply(kCodeNoUpdate));
  // A failing code returns before the work, so the stored image and the flags stay as they were.
  if (code != kCodeOk && code != kCodeAlsoOk) return reply(code_reply(code));

  switch (op) {
    case 1: {  // header: the first 128 bytes of the file
      const uint16_t magic = family_ == LoaderFamily::Ostrana ? 0xB055 : 0x2BAD;
      platform::ByteReader h(data);
      if (header_taken_ || data.size() != kHeader || h.u16le() != magic) {
        return reply(code_reply(kCodeChecksum));
      }
      // The blocks of operation 2 are added behind this header, so file grows into one continuous
      // image and programmed_version finds the version at its place.
      image_.file.assign(data.begin(), data.end());
      header_taken_ = true;
      return reply(code_reply(code));
    }
    case 2: {
      if (!header_taken_ || ended_ || data.empty() || data.size() > kMaxBlock) {
        return reply(code_reply(kCodeNoUpdate));
      }
      if (take_block()) return reply(code_reply(kCodeChecksum));
      image_.file.insert(image_.file.end(), data.begin(), data.end());
      return reply(code_reply(code));
    }
    case 3: {
      if (!header_taken_) return reply(code_reply(kCodeNoUpdate));
      ended_ = true;
      return reply(code_reply(code));
    }
    case 5: {
      // Programming needs the end operation before it, which in turn needs the header. Leaving the
      // loader afterwards means that a new begin is required for another transfer.
      if (!ended_) return reply(code_reply(kCodeNoUpdate));
      image_.programmed = true;
      in_loader_ = false;
      return reply(code_reply(code));
    }
  }
  return reply(code_reply(kCodeNoUpdate));
}

}  // namespace brelloc_sim::firmware
