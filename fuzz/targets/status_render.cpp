// Status records as a print server (or anything answering in its place)
// could fill them, rendered into every category of the status display.
//
// The input gives, in turn, the service bits and the modes, one byte per
// read (0: the read succeeded, else its failure), and then the records'
// bytes in the snapshot's order; what the input does not cover stays zero.
// No category may read past a record: counts beyond their arrays and texts
// without a terminator stay within their fields, and every line is bounded.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "render.h"
#include "snapshot.h"

namespace {

using hemvik::CStatusSnapshot;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t byte() { return pos < size ? data[pos++] : 0; }
  void fill(void* out, size_t n) {
    const size_t take = pos < size ? std::min(n, size - pos) : 0;
    if (take) std::memcpy(out, data + pos, take);
    pos += take;
  }
};

size_t longest_line(const hemvik::StatusNode& n, size_t* lines) {
  ++*lines;
  size_t l = n.text.size();
  for (const auto& c : n.children) l = std::max(l, longest_line(*c, lines));
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto s = std::make_unique<CStatusSnapshot>();
  Reader in{data, size};
  const std::vector<std::pair<int*, std::pair<void*, size_t>>> reads = {
      {&s->servicesResult, {&s->services, sizeof s->services}},
      {&s->statusResult, {&s->status, sizeof s->status}},
      {&s->ipxResult, {&s->ipx, sizeof s->ipx}},
      {&s->tokenRingResult, {&s->tokenRing, sizeof s->tokenRing}},
      {&s->ethernetResult, {&s->ethernet, sizeof s->ethernet}},
      {&s->tcpipResult[0], {&s->tcpip0, sizeof s->tcpip0}},
      {&s->tcpipResult[1], {&s->tcpip1, sizeof s->tcpip1}},
      {&s->tcpipResult[2], {&s->tcpip2, sizeof s->tcpip2}},
      {&s->trapsResult, {&s->traps, sizeof s->traps}},
      {&s->communitiesResult, {&s->communities, sizeof s->communities}},
      {&s->portsResult, {&s->ports, sizeof s->ports}},
      {&s->portStatusResult, {&s->portStatus, sizeof s->portStatus}},
      {&s->portConfigResult, {&s->portConfig, sizeof s->portConfig}},
      {&s->printer0Result, {&s->printer0, sizeof s->printer0}},
      {&s->printer1Result, {&s->printer1, sizeof s->printer1}},
      {&s->smb0Result, {&s->smb0, sizeof s->smb0}},
      {&s->smb1Result, {&s->smb1, sizeof s->smb1}},
      {&s->appleResult, {&s->apple, sizeof s->apple}},
      {&s->appleConfigResult, {&s->appleConfig, sizeof s->appleConfig}},
      {&s->ndsResult[0], {&s->nds0, sizeof s->nds0}},
      {&s->ndsResult[2], {&s->nds2, sizeof s->nds2}},
      {&s->ndsResult[3], {&s->nds3, sizeof s->nds3}},
      {&s->ndsRpResult, {&s->ndsRp, sizeof s->ndsRp}},
      {&s->bpsResult[0], {&s->bps0, sizeof s->bps0}},
      {&s->bpsResult[2], {&s->bps2, sizeof s->bps2}},
      {&s->bpsResult[3], {&s->bps3, sizeof s->bps3}},
      {&s->brpResult, {&s->brp, sizeof s->brp}},
      {&s->rblStatusResult, {&s->rblStatus, sizeof s->rblStatus}},
      {&s->rblResult, {&s->rbl, sizeof s->rbl}},
      {&s->trelsaResult, {&s->trelsa, sizeof s->trelsa}},
      {&s->lpdResult, {&s->lpd, sizeof s->lpd}},
      {&s->ncpResult, {&s->ncp, sizeof s->ncp}},
      {&s->smbBurstResult, {&s->smbBurst, sizeof s->smbBurst}},
      {&s->winsResult, {&s->wins, sizeof s->wins}},
      {&s->ipxStatusResult, {&s->ipxStatus, sizeof s->ipxStatus}},
  };
  s->psMode = in.byte() % 4;
  s->rpMode = in.byte() % 4;
  s->psModeResult = s->rpModeResult = 0;
  s->caps[hemvik::kCapRemoteBoot] = in.byte() & 1;
  for (auto& [result, record] : reads) *result = in.byte();
  s->tasksResult = in.byte();
  s->tasks = in.byte();
  s->eventState = in.byte() % 3;
  for (auto& [result, record] : reads) in.fill(record.first, record.second);

  for (unsigned bit : hemvik::BuildCategoryList(*s)) {
    auto root = hemvik::RenderCategory(bit, *s);
    FUZZ_CHECK(root != nullptr);
    size_t lines = 0;
    // The longest field is 514 characters, each of which may take three
    // bytes in UTF-8, beside its label.
    FUZZ_CHECK(longest_line(*root, &lines) < 3 * 514 + 100);
    FUZZ_CHECK(lines < 2000);
  }
  return 0;
}
