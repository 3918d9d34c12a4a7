// How this process reaches the NetWare client: the binding chosen at the
// first use of the layer, the function table, and the helper exchange.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace keslo {

// Binding kinds as "Client Access" holds them.
enum class Binding : uint32_t { Helper = 0, Direct = 1, None = 2 };

// Platform ids of the version query: 0 Win32s, 1 Windows 9x, 2 Windows NT.
int platform_id();

struct Slot {
  uint32_t slot;
  uint32_t library;     // index into the client library table
  const char* name;     // the client's function name
  uint16_t request;     // helper request code (0: no request; local answers and IPX rows)
};
constexpr int kSlotCount = 116;
const Slot* function_table();  // kSlotCount rows, slot numbers in row order

struct State {
  bool attached = false;      // false: the attach failed (the layer answers as with no binding)
  Binding binding = Binding::None;
  Binding chosen = Binding::None;  // what the settings asked for, bound or not
  int platform = 2;
  int32_t startup_status = 0;
  int32_t ipx_flag = 0;       // 0 when the helper's client initialised IPX
  int32_t unicode_flag = 0;
  void* entries[kSlotCount] = {};  // direct binding: the client's functions
};

// The process's state, bound at the first call.
State& state();

// The client's entry for a slot in direct binding (null when unbound).
void* direct_entry(int slot);

// Sends one request in helper binding: encodes args by the request code's
// layout, waits for the reply and copies the outputs. 0x8801 when the helper
// cannot be reached, gives no answer in time, answers with an error, or all
// request slots are busy.
int32_t helper_call(uint16_t code, const uint64_t* args);

// ---- for tests --------------------------------------------------------------
// Drops the binding (closing the helper connection) and binds again now.
void rebind();
// Binds with a helper connected on fd (the test plays the helper), asking
// for its start-up state when ask_state is set.
void bind_helper_fd(int fd, bool ask_state = false);
// Request slots of the helper connection that are not free.
size_t busy_slots();
// Drops the binding and binds nothing until the next rebind.
void rebind_none();
// The program started as the helper (default: "tremsa" beside the library).
void set_helper_program(const std::filesystem::path& path);
// The folder of the helper's socket (default: <root>/run/tremsa).
std::filesystem::path helper_socket_dir();
// How long a call waits for its reply.
constexpr uint64_t kReplyTimeoutMs = 30000;
// How long the binding waits for a helper it started.
constexpr uint64_t kHelperStartTimeoutMs = 10000;

}  // namespace keslo
