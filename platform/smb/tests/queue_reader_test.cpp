// Reading rpcclient's answers for a remote queue.
#include <gtest/gtest.h>

#include "backend.h"

namespace platform::smb {
namespace {

// Two printer blocks, the first idle and the second paused (0x1). The parser does not read cjobs:
// the 0x2 here adds no jobs by itself.
constexpr const char* kList =
    "\tservername:[\\\\127.0.0.1]\n\tprintername:[\\\\127.0.0.1\\PR_LPT1]\n\tsharename:[PR_LPT1]\n"
    "\tstatus:[0x0]\n\tcjobs:[0x0]\n"
    "\tservername:[\\\\127.0.0.1]\n\tprintername:[\\\\127.0.0.1\\PR_LPT2]\n\tsharename:[PR_LPT2]\n"
    "\tstatus:[0x1]\n\tcjobs:[0x2]\n";

// The share is matched without regard to case, and refused jobs still leave the status known. A
// list without the share gives kBadNetName, no list at all kNotSupported.
TEST(RpcclientQueue, ThePrinterOfTheShareGivesTheStateAndTheJobsFollow) {
  const struct {
    const char* share;
    std::string output;
    int32_t rc;
    uint32_t status;
    size_t jobs;
  } cases[] = {
      {"PR_LPT2", std::string(kList) + "0: jobid[12]: alice my report  0/0 pages\n1: jobid[13]: bob x  0/3 pages\n",
       kSuccess, PRINTER_STATUS_PAUSED, 2},
      {"pr_lpt1", kList, kSuccess, 0, 0},
      {"PR_LPT2", std::string(kList) + "result was WERR_ACCESS_DENIED\n", kSuccess, PRINTER_STATUS_PAUSED, 0},
      {"PR_COM1", kList, kBadNetName, 0, 0},
      {"PR_LPT1", "Cannot connect to server.  Error was NT_STATUS_CONNECTION_REFUSED\n", kNotSupported, 0, 0},
      {"PR_LPT1", "", kNotSupported, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    PrinterState st;
    EXPECT_EQ(parse_rpcclient_queue(c.share, c.output, &st), c.rc);
    EXPECT_EQ(st.status, c.status);
    EXPECT_EQ(st.jobs.size(), c.jobs);
  }
  PrinterState st;
  // The counts before "pages" are cut off first; of "alice my report" the first word is the user
  // and the rest the document.
  parse_rpcclient_queue("PR_LPT2", std::string(kList) + "0: jobid[12]: alice my report  0/0 pages\n", &st);
  ASSERT_EQ(st.jobs.size(), 1u);
  EXPECT_EQ(st.jobs[0].id, 12u);
  EXPECT_EQ(st.jobs[0].user, "alice");
  EXPECT_EQ(st.jobs[0].document, "my report");
}

// The job lines fail on an empty id, a position that is no number, a missing rest and an id of
// more than nine digits. The last status line follows no open block, so it is not read.
TEST(RpcclientQueue, MalformedLinesAreSkipped) {
  PrinterState st;
  const std::string out = std::string(kList) +
                          "0: jobid[]: a b 0/0 pages\nx: jobid[1]: a b 0/0 pages\n0: jobid[1]: \n"
                          "0: jobid[99999999999]: a b 0/0 pages\n\tstatus:[0xZZ]\n";
  EXPECT_EQ(parse_rpcclient_queue("PR_LPT1", out, &st), kSuccess);
  EXPECT_TRUE(st.jobs.empty());
  EXPECT_EQ(st.status, 0u);
}

}  // namespace
}  // namespace platform::smb
