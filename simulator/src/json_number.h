// Whole numbers of the simulator's fixture files. Each must fit the field it
// fills: one that does not is refused with the field's name, never wrapped or
// cut to fit (a model byte of 300 is no model, 1e300 no whole number).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace brelloc_sim {

template <typename T>
T whole_number(const nlohmann::json& v, const std::string& name, bool text_allowed = false) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  const auto refuse = [&] {
    return std::runtime_error("\"" + name + "\" must be a whole number from " +
                              std::to_string(std::numeric_limits<T>::min()) + " to " +
                              std::to_string(std::numeric_limits<T>::max()) + ", not " + v.dump());
  };
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (!std::in_range<T>(n)) throw refuse();
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<int64_t>();
    if (!std::in_range<T>(n)) throw refuse();
    return static_cast<T>(n);
  }
  if (text_allowed && v.is_string()) {
    // "0x1F" or "31", as a whole: no sign, no trailing text.
    const std::string& s = v.get_ref<const std::string&>();
    size_t used = 0;
    unsigned long long n = 0;
    try {
      if (!s.empty() && s[0] != '-' && s[0] != '+') n = std::stoull(s, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != s.size() || !std::in_range<T>(n)) throw refuse();
    return static_cast<T>(n);
  }
  throw refuse();
}

}  // namespace brelloc_sim
