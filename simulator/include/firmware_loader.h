// The firmware loaders of the simulated print servers, one per family.
//
// Each loader answers the firmware commands of class 34 the way a print
// server of its family does, checks what it is sent against what it was told
// to expect (a section plan, block numbers, a transfer header), and
// reassembles the image it received so that a test can compare it with the
// update file byte for byte. Faults can be set: a refused block, silence
// from a given block on, the Dunmar families' answer codes, the silent time
// after the loader's restart and the time programming takes.
//
// Written from the wire formats alone; it shares no code with the client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim_api.h"

namespace brelloc_sim BRELLOC_SIM_API { namespace firmware {

enum class LoaderFamily { FirstGeneration, Miravo, Dunmar, Ostrana };

struct LoaderSettings {
  // Silent time after the restart into the loader (first generation: reset
  // value 1; Miravo: reset value 0x0103), in milliseconds, for a host that
  // delivers resets to the loader itself. In the simulator's library the
  // device's own silent time after every restart ("reset_silence_ms") applies.
  uint64_t silent_after_restart_ms = 0;
  // How long the first generation's programming command (66) takes to answer.
  uint64_t program_ms = 0;
  // Refuse the block with this number (counted from 0 over the whole transfer).
  std::optional<uint32_t> refuse_block;
  // Stop answering anything once this many blocks have been taken.
  std::optional<uint32_t> silent_after_blocks;
  // Dunmar families: the code of the begin request (117) and of each
  // transfer operation (119, by operation number); 0 when not listed.
  uint16_t begin_code = 0;
  std::map<uint16_t, uint16_t> operation_codes;
};

// What the loader makes of one command.
struct LoaderAnswer {
  enum class Kind { Reply, Silent, NotFirmware };
  Kind kind = Kind::NotFirmware;
  std::vector<uint8_t> reply;
  uint64_t delay_ms = 0;  // answer this late
};

// What the loader has received.
struct ReceivedImage {
  // First generation: the carry list, the section plan, each section's data
  // by section id, in the order received, and the keep list.
  std::vector<uint8_t> carry_list;
  uint8_t plan_mode = 0;
  std::vector<std::pair<uint16_t, uint32_t>> plan;  // section id, length
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> sections;
  std::vector<uint8_t> keep_list;
  // Miravo and the Dunmar families: the file, header first.
  std::vector<uint8_t> file;
  bool programmed = false;  // committed, or told to program
  bool aborted = false;     // Dunmar families
  uint32_t blocks = 0;      // blocks taken
};

class FirmwareLoader {
 public:
  FirmwareLoader(LoaderFamily family, LoaderSettings settings = {});

  // A device command; NotFirmware for anything but the family's loader commands.
  LoaderAnswer handle(uint16_t command, uint8_t command_class, std::span<const uint8_t> request);
  // A reset with its value; returns the silent time that follows.
  uint64_t on_reset(uint16_t value);
  // The firmware version text of the image that was programmed, when the
  // image carries one (Miravo and Dunmar families).
  std::optional<std::string> programmed_version() const;

  bool in_loader() const { return in_loader_; }
  bool silent() const { return silenced_; }
  const ReceivedImage& image() const { return image_; }
  // Forgets what was received, so that a test repeating an update sees each
  // one program the image afresh.
  void forget_image() { image_ = {}; }
  LoaderSettings& settings() { return settings_; }

 private:
  LoaderAnswer first_generation(uint16_t command, std::span<const uint8_t> request);
  LoaderAnswer miravo(uint16_t command, std::span<const uint8_t> request);
  LoaderAnswer dunmar(uint16_t command, std::span<const uint8_t> request);
  // True when this block must be refused; counts it and silences the loader
  // when the set number of blocks has been taken.
  bool take_block();
  LoaderAnswer reply(std::vector<uint8_t> bytes, uint64_t delay_ms = 0);

  LoaderFamily family_;
  LoaderSettings settings_;
  ReceivedImage image_;
  bool in_loader_ = false;
  bool silenced_ = false;
  // First generation: the section being received.
  size_t current_section_ = 0;
  // Miravo: the next block number; Dunmar: whether the header came.
  uint32_t next_block_ = 0;
  bool header_taken_ = false;
  bool ended_ = false;
  // Programmed: the next restart boots the new image instead of the loader.
  bool pending_boot_ = false;
};

}  // namespace firmware
}  // namespace brelloc_sim
