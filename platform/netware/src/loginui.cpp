// The stand-in client's login dialog: it checks the blocks it is given as the
// client's own library would and accepts a well-formed request. The name it
// was asked for is written to the world's call log (BRELLOC_NETWARE fixture's
// "call_log"), one line a call, so tests can see what the dialog was given.
#include "platform/nwloginui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>
#include <fstream>

namespace {

constexpr int32_t kInvalidParameter = 0x8836;

bool well_formed(const NWLoginRequest* r, const NWLoginReply* reply) {
  if (!r || !reply) return false;
  if (r->version != 1 || r->kind != 7 || r->flags != 1) return false;
  if (r->name_size != 33 || !r->name || std::memchr(r->name, 0, 33) == nullptr) return false;
  if (r->context_size != 33 || !r->context || r->script_size != 512 || !r->script) return false;
  if (r->server_size != 128 || !r->server || r->profile_size != 512 || !r->profile) return false;
  int nodes = 0;
  for (const NWLoginListNode* n = r->variables; n; n = n->next) {
    if (++nodes > 4 || n->size != 65 || !n->buffer) return false;
  }
  return nodes == 4 && reply->bytes[1] == 1 && reply->bytes[19] == 4;
}

void log_call(const NWLoginRequest* r, int32_t result) {
  const char* fixture = std::getenv("BRELLOC_NETWARE");
  if (!fixture || !*fixture) return;
  std::ifstream in(fixture);
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.contains("call_log") || !j["call_log"].is_string()) return;
  std::string name = r && r->name ? std::string(r->name, strnlen(r->name, 33)) : "";
  std::ofstream(j["call_log"].get<std::string>(), std::ios::app)
      << "NWLoginUI(name=" << name << ") = " << result << "\n";
}

}  // namespace

extern "C" int32_t NWLoginUI(void* /*parent*/, NWLoginRequest* request, NWLoginReply* reply) {
  const int32_t result = well_formed(request, reply) ? 0 : kInvalidParameter;
  log_call(request, result);
  return result;
}
