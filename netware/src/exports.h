// Forwarding of one exported client function to the binding of its slot.
#pragma once

#include <cstdint>
#include <type_traits>

#include "binding.h"
#include "keslo.h"

namespace keslo {

template <typename T>
uint64_t to_arg(T v) {
  if constexpr (std::is_pointer_v<T>)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v));
  else
    return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v));
}

template <typename R>
R not_bound() {
  if constexpr (std::is_pointer_v<R>)
    return nullptr;
  else
    return static_cast<R>(-1);
}

// Direct binding: the client's function of the slot; helper binding: the
// slot's request; no binding, or an unbound slot: -1.
template <int Slot, typename R, typename... A>
R forward(A... a) {
  State& s = state();
  if (s.binding == Binding::Direct) {
    void* entry = s.entries[Slot];
    if (!entry) return not_bound<R>();
    return reinterpret_cast<R (*)(A...)>(entry)(a...);
  }
  if (s.binding == Binding::Helper) {
    uint16_t code = function_table()[Slot].request;
    if (code == 0) return not_bound<R>();
    if constexpr (std::is_pointer_v<R>) {
      return not_bound<R>();  // pointer results answer locally
    } else {
      uint64_t args[13] = {0, to_arg(a)...};
      return static_cast<R>(helper_call(code, args));
    }
  }
  return not_bound<R>();
}

}  // namespace keslo
