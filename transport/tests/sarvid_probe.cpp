// sarvid-probe [FLAGS]: one discovery run with the given flags, then one
// command (5/21 with one byte) to every device found. Prints "count N" and
// one line "NAME TYPE STATUS REPLY-HEX" per device. For tests across hosts.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sarvid.h"

int main(int argc, char** argv) {
  const int flags = argc > 1 ? std::atoi(argv[1]) : 0;
  const int n = QBCDiscoverBrellocs(flags, 0);
  std::printf("count %d\n", n);
  std::vector<QBCBrellocListEntry> list(static_cast<size_t>(n > 0 ? n : 0));
  QBCGetBrellocList(list.data(), static_cast<uint16_t>(list.size()));
  for (auto& e : list) {
    char name[10] = {};
    for (int i = 0; i < 9 && e.szName[i]; ++i) name[i] = e.szName[i];
    unsigned char reply[64];
    uint16_t len = sizeof reply;
    const unsigned char req = 1;
    const int status = QBCSendCommand(name, 5, 21, &req, 1, reply, &len);
    std::printf("%s %d %d ", name, e.nType, status);
    for (int i = 0; i < len; ++i) std::printf("%02x", reply[i]);
    std::printf("\n");
  }
  return 0;
}
