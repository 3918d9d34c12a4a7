// Which page follows which on Next: the wizard's routing table.
#pragma once

namespace gorlan {

// The codes the sheet keeps as plain integers.
enum Service { kServiceMicrosoft = 0, kServiceNovell = 1, kServiceAppleTalk = 2, kServiceIp = 3 };
enum NetWareMode { kModeNds = 5, kModeBindery = 6 };
enum Port { kPortSerial = 1, kPortParallel1 = 2, kPortParallel2 = 3 };
enum FinishChoice { kFinishClose = 10, kFinishRunAgain = 11 };

// What the route depends on.
struct RouteState {
  int service = kServiceMicrosoft;
  int netware_mode = kModeNds;
  int port = kPortParallel1;
  int port_count = 0;
};

// The page shown after page_left on Next.
int NextPage(int page_left, const RouteState& state);
// The settings page of a port (serial or parallel speed), the finish page
// for any other port.
int PortSettingsPage(int port);

}  // namespace gorlan
