/*
 * Turns a JSON config into the settings the simulator runs with, and turns log entries back into
 * JSON. load_config parses the file, then parse_config checks the top level and builds the devices
 * in array order through parse_device, which hands a fault section to parse_faults. Optional
 * values are fetched through get, which supplies a fallback for a missing key and throws with the
 * place of the mistake for a bad one. The first error ends the load, so a caller gets a whole
 * SimConfig or an exception.
 */
#include <algorithm>
#include <fstream>
#include <type_traits>
#include <stdexcept>

#include "json_number.h"
#include "brelloc_sim.h"

namespace brelloc_sim {

namespace {

// Integers go through whole_number; bool is an integral type too, so it is excluded by hand and
// takes the plain conversion, like strings and lists. T is deduced from the fallback, so a caller
// passing 0 for a field that is not an int has to name the type.
template <typename T>
T get(const nlohmann::json& j, const char* key, T fallback, const std::string& where) {
  // A key that is present with null is not treated as absent: it goes on to the conversion.
  if (!j.contains(key)) return fallback;
  const nlohmann::json& v = j.at(key);
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    try {
      return whole_number<T>(v, key);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(where + ": " + e.what());
    }
  } else {
    try {
      return v.get<T>();
    } catch (const nlohmann::json::exception&) {
      throw std::runtime_error(where + ": \"" + key + "\" has the wrong type");
    }
  }
}

Faults parse_faults(const nlohmann::json& j, const std::string& where) {
  Faults f;
  if (!j.is_object()) throw std::runtime_error(where + ": \"faults\" must be an object");
  // Each fault read below needs its name here as well, or a config using it is rejected as
  // unknown. The check runs first so that a misspelt fault stops the load instead of leaving the
  // fault off.
  static const char* const known[] = {"silent", "silent_discovery", "drop_requests", "reply_delay_ms",
                                      "wrong_sequence", "command_zero", "wrong_command", "stray_before_reply", "duplicate_reply",
                                      "short_reply", "oversize_reply", "byte3", "reply_status"};
  for (auto& [key, value] : j.items()) {
    if (std::find(std::begin(known), std::end(known), key) == std::end(known))
      throw std::runtime_error(where + ": unknown fault \"" + key + "\"");
  }
  f.silent = get(j, "silent", false, where);
  f.silent_discovery = get(j, "silent_discovery", false, where);
  f.drop_requests = get(j, "drop_requests", 0, where);
  f.reply_delay_ms = get<uint64_t>(j, "reply_delay_ms", 0, where);
  f.wrong_sequence = get(j, "wrong_sequence", false, where);
  f.command_zero = get(j, "command_zero", false, where);
  f.wrong_command = get(j, "wrong_command", false, where);
  f.stray_before_reply = get(j, "stray_before_reply", false, where);
  f.duplicate_reply = get(j, "duplicate_reply", false, where);
  f.short_reply = get<size_t>(j, "short_reply", 0, where);
  f.oversize_reply = get<size_t>(j, "oversize_reply", 0, where);
  f.byte3 = get<uint8_t>(j, "byte3", 0, where);
  f.reply_status = get<uint8_t>(j, "reply_status", 0, where);
  return f;
}

DeviceConfig parse_device(const nlohmann::json& j, size_t index) {
  std::string where = "device " + std::to_string(index);
  if (!j.is_object()) throw std::runtime_error(where + " is not an object");
  std::string name = get<std::string>(j, "name", "", where);
  // The name field of the discovery answer holds up to 19 characters.
  if (name.empty() || name.size() > 19) throw std::runtime_error(where + ": a name of 1 to 19 characters is needed");
  where = "device " + name;
  const std::string fam = get<std::string>(j, "family", "dunmar", where);
  auto family = parse_family(fam);
  if (!family) throw std::runtime_error(where + ": unknown family \"" + fam + "\"");
  DeviceConfig c = default_device(*family, name, get<uint8_t>(j, "model", 0, where));
  // The family's defaults are filled in first and each current value then serves as the fallback,
  // so a key left out keeps what default_device chose.
  c.old_form = get(j, "old_form", c.old_form, where);
  c.queries = get(j, "queries", c.queries, where);
  c.firmware = get(j, "firmware", c.firmware, where);
  c.netbios = get(j, "netbios", c.netbios, where);
  c.ipx = get(j, "ipx", c.ipx, where);
  for (const auto& a : get(j, "addresses", std::vector<std::string>{}, where)) {
    auto ip = platform::net::parse_ipv4(a);
    if (!ip) throw std::runtime_error(where + ": bad address \"" + a + "\"");
    c.addresses.push_back(*ip);
  }
  if (c.addresses.empty()) throw std::runtime_error(where + ": no addresses");
  if (j.contains("faults")) c.faults = parse_faults(j.at("faults"), where);
  // "replies": [{"command": 5, "class": 21, "data": "0a0b"}]
  for (const auto& r : get(j, "replies", nlohmann::json::array(), where)) {
    const auto command = get<uint16_t>(r, "command", 0, where);
    const auto cls = get<uint8_t>(r, "class", 0, where);
    const std::string hex = get<std::string>(r, "data", "", where);
    // Checked before the conversion because std::stoul stops quietly at the first bad character,
    // so "0g" would pass as 0. An even count lets the loop take two digits at a time: "0a0b" gives
    // 0x0a, 0x0b.
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw std::runtime_error(where + ": reply data must be hexadecimal");
    std::vector<uint8_t> data;
    for (size_t i = 0; i < hex.size(); i += 2) data.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    c.canned[{command, cls}] = data;
  }
  // Everything else is for the modules (records, passwords, status ...).
  for (auto& [key, value] : j.items()) {
    // A key read above must be listed here, or it also lands in extra. Unlike an unknown fault, an
    // unknown device key is no error at this point.
    static const char* const mine[] = {"name", "family", "model", "old_form", "queries", "firmware",
                                       "netbios", "ipx", "addresses", "faults", "replies"};
    if (std::find(std::begin(mine), std::end(mine), key) == std::end(mine)) c.extra[key] = value;
  }
  return c;
}

}  // namespace

SimConfig parse_config(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("devices") || !j.at("devices").is_array())
    throw std::runtime_error("the config needs a \"devices\" array");
  SimConfig out;
  out.log_file = get<std::string>(j, "log", "", "config");
  if (j.contains("tcp")) {
    const auto& t = j.at("tcp");
    if (!t.is_object()) throw std::runtime_error("config: \"tcp\" must be an object");
    out.ftp_port = get<int>(t, "ftp", -1, "tcp");
    out.lpd_port = get<int>(t, "lpd", -1, "tcp");
    // -1, the value for a port left out, passes the check along with 0 to 65535.
    for (int port : {out.ftp_port, out.lpd_port})
      if (port < -1 || port > 65535) throw std::runtime_error("config: tcp port " + std::to_string(port) + " out of range");
  }
  size_t i = 0;
  for (const auto& d : j.at("devices")) out.devices.push_back(parse_device(d, i++));
  return out;
}

SimConfig load_config(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  return parse_config(j);
}

nlohmann::json log_entry_json(const LogEntry& e) {
  // Every element is a pair starting with a string, which is what makes nlohmann::json build an
  // object from the list instead of an array.
  return {{"ms", e.ms},         {"device", e.device}, {"in", e.incoming}, {"kind", e.kind},
          {"command", e.command}, {"class", e.cls},   {"sequence", e.sequence}, {"size", e.size},
          {"note", e.note}};
}

}  // namespace brelloc_sim
