#include "route.h"

#include "resources.h"

namespace gorlan {

namespace {

// A page that leads to one page on a one-port device and to the port page
// otherwise. 0 as the one-port page stands for the port settings page.
struct PortFork {
  int page;
  int one_port;
};
constexpr PortFork kForks[] = {
    {kPageMsDomain, kPageMsPortName},   {kPageNdsContext, kPageNdsQueue},
    {kPageBinderyFs, kPageBinderyQueue}, {kPageAtkZone, kPageAtkPort},
    {kPageIpAddress, 0},
};

// The service's page after the port choice; 0 stands for the settings page.
int service_port_page(const RouteState& s) {
  switch (s.service) {
    case kServiceMicrosoft: return kPageMsPortName;
    case kServiceNovell:
      if (s.netware_mode == kModeNds) return kPageNdsQueue;
      if (s.netware_mode == kModeBindery) return kPageBinderyQueue;
      return kPageFinish;
    case kServiceAppleTalk: return kPageAtkPort;
    case kServiceIp: return 0;
    default: return kPageFinish;
  }
}

int first_service_page(const RouteState& s) {
  switch (s.service) {
    case kServiceMicrosoft: return kPageMsDomain;
    case kServiceNovell: return kPageNovellType;
    case kServiceAppleTalk: return kPageAtkZone;
    case kServiceIp: return kPageIpAddress;
    default: return kPageFinish;
  }
}

}  // namespace

int PortSettingsPage(int port) {
  if (port == kPortSerial) return kPageComPort;
  if (port == kPortParallel1 || port == kPortParallel2) return kPageLptSpeed;
  return kPageFinish;
}

int NextPage(int page_left, const RouteState& s) {
  const auto settings_or = [&](int page) { return page == 0 ? PortSettingsPage(s.port) : page; };
  switch (page_left) {
    case kPageWelcome: return kPageName;
    case kPageName: return kPageService;
    case kPageService: return first_service_page(s);
    case kPageNovellType:
      if (s.netware_mode == kModeNds) return kPageNdsContext;
      if (s.netware_mode == kModeBindery) return kPageBinderyFs;
      return kPageFinish;
    case kPagePortSelect: return settings_or(service_port_page(s));
    case kPageMsPortName:
    case kPageBinderyQueue:
    case kPageAtkPort:
    case kPageNdsQueue: return PortSettingsPage(s.port);
    default: break;
  }
  for (const PortFork& f : kForks)
    if (f.page == page_left) return s.port_count == 1 ? settings_or(f.one_port) : kPagePortSelect;
  return kPageFinish;
}

}  // namespace gorlan
