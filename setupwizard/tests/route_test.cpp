// The routing table: which page follows which on Next.
#include <gtest/gtest.h>

#include "../src/resources.h"
#include "../src/route.h"

namespace {

using namespace gorlan;

// One row of the table: the page being left, the answers given so far, and the page that Next must
// lead to.
struct Case {
  int page;
  RouteState state;
  int next;
};

// The braces fill RouteState by position, so these parameters have to stay in the order of its
// members.
constexpr RouteState state(int service, int mode, int port, int count) {
  return {service, mode, port, count};
}

// NextPage is called directly, without a window or a device, so a wrong step shows up here apart
// from any page code.
TEST(Route, FollowsTheTableForEveryPage) {
  // A port count of 1 skips kPagePortSelect, while 0 and 3 both lead to it. For example, service 3
  // with count 1 goes from kPageIpAddress straight to kPageLptSpeed for port 2, or to kPageComPort
  // for port 1. Values outside the known ones, such as service 7, mode 9 or port 9, end at
  // kPageFinish, and kPageFinish leads to itself.
  const Case cases[] = {
      {kPageWelcome, state(0, 5, 2, 2), kPageName},
      {kPageName, state(0, 5, 2, 2), kPageService},
      {kPageService, state(0, 5, 2, 2), kPageMsDomain},
      {kPageService, state(1, 5, 2, 2), kPageNovellType},
      {kPageService, state(2, 5, 2, 2), kPageAtkZone},
      {kPageService, state(3, 5, 2, 2), kPageIpAddress},
      {kPageService, state(7, 5, 2, 2), kPageFinish},
      {kPageMsDomain, state(0, 5, 2, 1), kPageMsPortName},
      {kPageMsDomain, state(0, 5, 2, 3), kPagePortSelect},
      {kPageMsDomain, state(0, 5, 2, 0), kPagePortSelect},  // ports unknown: ask
      {kPageNovellType, state(1, 5, 2, 2), kPageNdsContext},
      {kPageNovellType, state(1, 6, 2, 2), kPageBinderyFs},
      {kPageNovellType, state(1, 9, 2, 2), kPageFinish},
      {kPageNdsContext, state(1, 5, 2, 1), kPageNdsQueue},
      {kPageNdsContext, state(1, 5, 2, 2), kPagePortSelect},
      {kPageBinderyFs, state(1, 6, 2, 1), kPageBinderyQueue},
      {kPageBinderyFs, state(1, 6, 2, 3), kPagePortSelect},
      {kPageAtkZone, state(2, 5, 2, 1), kPageAtkPort},
      {kPageAtkZone, state(2, 5, 2, 2), kPagePortSelect},
      {kPageIpAddress, state(3, 5, 2, 1), kPageLptSpeed},
      {kPageIpAddress, state(3, 5, 1, 1), kPageComPort},
      {kPageIpAddress, state(3, 5, 2, 3), kPagePortSelect},
      {kPagePortSelect, state(0, 5, 3, 2), kPageMsPortName},
      {kPagePortSelect, state(1, 5, 3, 2), kPageNdsQueue},
      {kPagePortSelect, state(1, 6, 3, 2), kPageBinderyQueue},
      {kPagePortSelect, state(1, 0, 3, 2), kPageFinish},
      {kPagePortSelect, state(2, 5, 1, 2), kPageAtkPort},
      {kPagePortSelect, state(3, 5, 1, 2), kPageComPort},
      {kPagePortSelect, state(3, 5, 3, 2), kPageLptSpeed},
      {kPagePortSelect, state(3, 5, 9, 2), kPageFinish},
      {kPagePortSelect, state(8, 5, 2, 2), kPageFinish},
      {kPageMsPortName, state(0, 5, 1, 2), kPageComPort},
      {kPageNdsQueue, state(1, 5, 2, 2), kPageLptSpeed},
      {kPageBinderyQueue, state(1, 6, 3, 2), kPageLptSpeed},
      {kPageAtkPort, state(2, 5, 4, 2), kPageFinish},  // the internal card has no settings page
      {kPageLptSpeed, state(0, 5, 2, 2), kPageFinish},
      {kPageComPort, state(0, 5, 1, 2), kPageFinish},
      {kPageFinish, state(0, 5, 1, 2), kPageFinish},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, and the
  // message names the row by its inputs.
  for (const Case& c : cases)
    EXPECT_EQ(NextPage(c.page, c.state), c.next)
        << "page " << c.page << " service " << c.state.service << " mode "
        << c.state.netware_mode << " port " << c.state.port << " count " << c.state.port_count;
}

}  // namespace
