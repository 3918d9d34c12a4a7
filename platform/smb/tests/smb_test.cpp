/*
 * Drives the public SMB calls against the local backend, whose shares are folders in a temporary
 * directory, so no server is needed. Tests print or write through UNC paths and then look into
 * those folders, or inject faults and check which error comes back. Since the backend is shared by
 * the process, the fixture chooses the local one before each test and switches back afterwards.
 * Output variables often start with a stale value, which shows that a call really sets or clears
 * them.
 */
#include "file_bytes.h"
#include "platform/smb.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace platform::smb {
namespace {

using brelloc_test::slurp;

namespace fs = std::filesystem;

// A resource to browse or to refuse: a domain, a server or a share.
NetResource resource(uint32_t display_type, uint32_t usage, std::string remote_name) {
  // Only these three fields matter: enumerate reads nothing else of a parent.
  NetResource r;
  r.display_type = display_type;
  r.usage = usage;
  r.remote_name = std::move(remote_name);
  return r;
}

// Gives each test a fresh network: one server with a print share and a disk share, and a second
// domain without servers. Names are given in upper case here, while several tests ask in lower
// case.
class LocalNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-smb-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the real folder name is known only after
    // this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Comes before the local setup calls: local_backend() returns null until the local network is
    // chosen.
    use_local_network(true);
    local_reset();
    local_add_server("WORKGROUP", "SRV1", "print server");
    local_add_share("SRV1", "PR_LPT1", RESOURCETYPE_PRINT, dir_ / "lpt1");
    local_add_share("SRV1", "DATA", RESOURCETYPE_DISK, dir_ / "data");
    local_add_domain("EMPTY");
  }
  void TearDown() override {
    // The backend is dropped before the folder its shares point to is deleted.
    use_local_network(false);
    fs::remove_all(dir_);
  }
  // Opens, writes once and closes. A failed open is returned at once; after a failed write the
  // handle is still closed, and the write's code is returned.
  int32_t print(std::string_view unc, std::string_view data) {
    FileHandle f = kInvalidFile;
    if (int32_t rc = open_file(unc, &f); rc != kSuccess) return rc;
    size_t written = 99;
    const int32_t rc = write_file(f, data.data(), data.size(), &written);
    EXPECT_EQ(written, rc == kSuccess ? data.size() : 0u);
    EXPECT_EQ(close_file(f), kSuccess);
    return rc;
  }
  fs::path dir_;
};

TEST(ParseUnc, AcceptsSharesAndPathsRefusesMalformedOnes) {
  struct Case { const char* text; int32_t rc; const char* server; const char* share; const char* path; };
  // The refused texts lack a share, have one leading backslash or an empty server, hold a ".." or
  // an empty part, or contain a slash, a colon or a line break.
  const Case cases[] = {
      {"\\\\SRV1\\PR_LPT1", kSuccess, "SRV1", "PR_LPT1", ""},
      {"\\\\srv\\data\\dir\\file.txt", kSuccess, "srv", "data", "dir\\file.txt"},
      {"\\\\SRV1", kInvalidParameter, "", "", ""},
      {"\\\\SRV1\\", kInvalidParameter, "", "", ""},
      {"\\SRV1\\PR_LPT1", kInvalidParameter, "", "", ""},
      {"\\\\\\PR_LPT1", kInvalidParameter, "", "", ""},
      {"\\\\SRV1\\data\\..\\x", kInvalidParameter, "", "", ""},
      {"\\\\SRV1\\data\\a\\\\b", kInvalidParameter, "", "", ""},
      {"\\\\SRV1\\da/ta", kInvalidParameter, "", "", ""},
      {"\\\\SR:V\\data", kInvalidParameter, "", "", ""},
      {"\\\\SRV1\\da\nta", kInvalidParameter, "", "", ""},
      {"", kInvalidParameter, "", "", ""},
  };
  for (const auto& c : cases) {
    // Refused texts are checked as well: their parts must all be empty, with nothing left of a
    // half-read path.
    Unc unc;
    EXPECT_EQ(parse_unc(c.text, &unc), c.rc) << c.text;
    EXPECT_EQ(unc.server, c.server) << c.text;
    EXPECT_EQ(unc.share, c.share) << c.text;
    EXPECT_EQ(unc.path, c.path) << c.text;
  }
}

TEST_F(LocalNetwork, PrintJobsLandByteExactEachInItsOwnFile) {
  std::string big(300000, '\0');
  // Since 7 is odd, the bytes run through all 256 values (3, 10, 17 and so on) before repeating.
  // Zero bytes and line ends are among them, so a text conversion or a stop at a zero would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 3);
  // The lower case name reaches the same share, so both jobs land in one folder, numbered in
  // order.
  ASSERT_EQ(print("\\\\srv1\\pr_lpt1", big), kSuccess);
  ASSERT_EQ(print("\\\\SRV1\\PR_LPT1", "second"), kSuccess);
  EXPECT_EQ(slurp(dir_ / "lpt1" / "job-0001.prn"), big);
  EXPECT_EQ(slurp(dir_ / "lpt1" / "job-0002.prn"), "second");
}

TEST_F(LocalNetwork, OpenErrorsTellServerFromShare) {
  struct Case { const char* unc; int32_t rc; };
  // An unknown server is a bad path, an unknown share a bad name, and a missing folder below a
  // disk share a missing file.
  const Case cases[] = {
      {"\\\\NOSUCH\\PR_LPT1", kBadNetPath},
      {"\\\\SRV1\\PR_LPT9", kBadNetName},
      {"\\\\SRV1\\DATA", kAccessDenied},            // a disk share is no printer
      {"\\\\SRV1\\DATA\\missing\\f", kFileNotFound},
      {"\\\\SRV1", kInvalidParameter},
  };
  for (const auto& c : cases) {
    // Any value but kInvalidFile will do: a failed open must overwrite it.
    FileHandle f = 7;
    EXPECT_EQ(open_file(c.unc, &f), c.rc) << c.unc;
    EXPECT_EQ(f, kInvalidFile) << c.unc;
  }
  // None of the refused opens may leave a job file behind.
  EXPECT_TRUE(fs::is_empty(dir_ / "lpt1"));
}

TEST_F(LocalNetwork, FilesBelowADiskShareAreWrittenThere) {
  ASSERT_EQ(print("\\\\SRV1\\DATA\\out.txt", "hello"), kSuccess);
  EXPECT_EQ(slurp(dir_ / "data" / "out.txt"), "hello");
}

TEST_F(LocalNetwork, InjectedFaultsHitTheirCountThenClear) {
  // The two failures are used up by one upper case and one lower case open, so the count belongs
  // to the share and not to the spelling.
  local_fail_opens("\\\\SRV1\\PR_LPT1", kPrintQueueFull, 2);
  FileHandle f = kInvalidFile;
  EXPECT_EQ(open_file("\\\\SRV1\\PR_LPT1", &f), kPrintQueueFull);
  EXPECT_EQ(open_file("\\\\srv1\\pr_lpt1", &f), kPrintQueueFull);
  ASSERT_EQ(open_file("\\\\SRV1\\PR_LPT1", &f), kSuccess);
  local_fail_writes("\\\\SRV1\\PR_LPT1", kVcDisconnected, 1);
  size_t written = 5;
  EXPECT_EQ(write_file(f, "abc", 3, &written), kVcDisconnected);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(write_file(f, "abc", 3, &written), kSuccess);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(close_file(f), kSuccess);
  // The file holds "abc" once, so the failed write added nothing, and its number is 0001, so the
  // failed opens used none up.
  EXPECT_EQ(slurp(dir_ / "lpt1" / "job-0001.prn"), "abc");
}

TEST_F(LocalNetwork, ClosedOrUnknownHandlesAreInvalid) {
  FileHandle f = kInvalidFile;
  ASSERT_EQ(open_file("\\\\SRV1\\PR_LPT1", &f), kSuccess);
  ASSERT_EQ(close_file(f), kSuccess);
  size_t written = 0;
  EXPECT_EQ(write_file(f, "x", 1, &written), kInvalidHandle);
  EXPECT_EQ(close_file(f), kInvalidHandle);
  EXPECT_EQ(close_file(kInvalidFile), kInvalidHandle);
  // write_file itself refuses only negative handles; a number that no open returned gets as far as
  // the backend.
  EXPECT_EQ(write_file(12345, "x", 1, &written), kInvalidHandle);
}

TEST_F(LocalNetwork, PrinterStateIsWhatWasSet) {
  PrinterState state;
  ASSERT_EQ(query_printer("\\\\SRV1\\PR_LPT1", &state), kSuccess);
  EXPECT_EQ(state.status, 0u);
  EXPECT_TRUE(state.jobs.empty());
  PrinterState paused;
  paused.status = PRINTER_STATUS_PAUSED;
  paused.jobs.push_back({12, "report", "alice", 100, JOB_STATUS_PAUSED, "Out Of Paper"});
  ASSERT_EQ(local_set_printer_state("\\\\SRV1\\PR_LPT1", paused), kSuccess);
  ASSERT_EQ(query_printer("\\\\srv1\\PR_LPT1", &state), kSuccess);
  EXPECT_EQ(state.status, PRINTER_STATUS_PAUSED);
  ASSERT_EQ(state.jobs.size(), 1u);
  EXPECT_EQ(state.jobs[0].id, 12u);
  EXPECT_EQ(state.jobs[0].status_text, "Out Of Paper");
  // A disk share has no printer state, which is told apart from a server that does not exist.
  EXPECT_EQ(query_printer("\\\\SRV1\\DATA", &state), kInvalidParameter);
  EXPECT_EQ(query_printer("\\\\NOSUCH\\X", &state), kBadNetPath);
  // A path below the printer is refused by query_printer before the backend is asked.
  EXPECT_EQ(query_printer("\\\\SRV1\\PR_LPT1\\x", &state), kInvalidParameter);
}

TEST_F(LocalNetwork, BrowseWalksProviderDomainsServersShares) {
  std::vector<NetResource> top;
  // Without a parent the global listing holds just the provider; its entry is the parent that
  // opens the domains below.
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, nullptr, &top), kSuccess);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].remote_name, "Microsoft Windows Network");
  EXPECT_EQ(top[0].display_type, RESOURCEDISPLAYTYPE_NETWORK);

  std::vector<NetResource> domains;
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &top[0], &domains), kSuccess);
  ASSERT_EQ(domains.size(), 2u);
  EXPECT_EQ(domains[0].remote_name, "WORKGROUP");
  EXPECT_EQ(domains[0].display_type, RESOURCEDISPLAYTYPE_DOMAIN);

  std::vector<NetResource> context;
  // A context listing skips the provider level and gives the domains directly.
  ASSERT_EQ(enumerate(RESOURCE_CONTEXT, RESOURCETYPE_ANY, 0, nullptr, &context), kSuccess);
  ASSERT_EQ(context.size(), 2u);
  EXPECT_EQ(context[1].remote_name, "EMPTY");

  std::vector<NetResource> servers;
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &domains[0], &servers), kSuccess);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].remote_name, "\\\\SRV1");
  EXPECT_EQ(servers[0].comment, "print server");

  std::vector<NetResource> shares;
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &servers[0], &shares), kSuccess);
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].remote_name, "\\\\SRV1\\PR_LPT1");
  EXPECT_EQ(shares[0].type, RESOURCETYPE_PRINT);
  EXPECT_EQ(shares[0].usage, RESOURCEUSAGE_CONNECTABLE);

  // Filters: disk shares only, containers only.
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, &servers[0], &shares), kSuccess);
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].remote_name, "\\\\SRV1\\DATA");
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, RESOURCEUSAGE_CONTAINER, &servers[0], &shares),
            kSuccess);
  // Shares are connectable, not containers, so this filter leaves none.
  EXPECT_TRUE(shares.empty());
  ASSERT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, RESOURCEUSAGE_CONTAINER, &domains[0], &servers),
            kSuccess);
  // The server is still listed though disks were asked for, because the type filter passes over
  // containers.
  EXPECT_EQ(servers.size(), 1u);
}

TEST_F(LocalNetwork, BrowseRefusesSharesAndUnknownContainers) {
  NetResource share = resource(RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, "\\\\SRV1\\PR_LPT1");
  std::vector<NetResource> out;
  // A share is no container, so it cannot be a parent.
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &share, &out), kInvalidParameter);
  NetResource server = resource(RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, "\\\\NOSUCH");
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &server, &out), kBadNetPath);
  // A server's name must begin with two backslashes; without them it is refused before any lookup,
  // unlike the well-formed but unknown \\NOSUCH above.
  server.remote_name = "NOSLASHES";
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &server, &out), kInvalidParameter);
  NetResource domain = resource(RESOURCEDISPLAYTYPE_DOMAIN, RESOURCEUSAGE_CONTAINER, "NOWHERE");
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &domain, &out), kBadNetPath);
}

TEST_F(LocalNetwork, AFileBelowADiskShareReadsBackUpToTheLimit) {
  ASSERT_EQ(print("\\\\SRV1\\DATA\\code.bin", "0123456789"), kSuccess);
  std::string got = "stale";
  // The limit cuts the content to its first four bytes, and that is a success, not an error.
  EXPECT_EQ(read_file("\\\\SRV1\\DATA\\code.bin", 4, &got), kSuccess);
  EXPECT_EQ(got, "0123");
  EXPECT_EQ(read_file("\\\\SRV1\\DATA\\code.bin", 100, &got), kSuccess);
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(read_file("\\\\SRV1\\DATA\\none.bin", 4, &got), kFileNotFound);
  // A failed read leaves no content of the read before it.
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(read_file("\\\\SRV1\\DATA", 4, &got), kInvalidParameter);
  // Even a well-formed path below a print share finds no file to read.
  EXPECT_EQ(read_file("\\\\SRV1\\PR_LPT1\\x", 4, &got), kFileNotFound);
}

TEST_F(LocalNetwork, AProvidersOwnErrorIsTheCallingThreadsLastError) {
  int32_t code = -1;
  std::string description = "stale", provider = "stale";
  // The error record is kept per thread, so a new thread starts with an empty one, and with no
  // code and no text the provider's name is empty too.
  std::thread([&] { get_last_error(&code, &description, &provider); }).join();
  EXPECT_EQ(code, 0) << "a thread without a failed call has none";
  EXPECT_EQ(description, "");
  EXPECT_EQ(provider, "");

  // One listing of this server is to fail with the provider's own code and text.
  local_fail_lists("\\\\SRV1", 86, "The specified network password is not correct.", 1);
  NetResource server = resource(RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, "\\\\srv1");
  std::vector<NetResource> out;
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &server, &out), kExtendedError);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(get_last_error(&code, &description, &provider), kSuccess);
  EXPECT_EQ(code, 86);
  EXPECT_EQ(description, "The specified network password is not correct.");
  EXPECT_EQ(provider, kProviderName);
  // Another thread does not see it; the fault was for one listing only.
  int32_t other = -1;
  // A second thread asks while the first still has its error, and must see 0 and not 86.
  std::thread([&] {
    std::string d, p;
    get_last_error(&other, &d, &p);
  }).join();
  EXPECT_EQ(other, 0);
  // The single fault is used up, so the same listing now gives both shares.
  EXPECT_EQ(enumerate(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, &server, &out), kSuccess);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(get_last_error(nullptr, &description, &provider), kInvalidParameter);
}

}  // namespace
}  // namespace platform::smb

namespace platform::smb {
namespace {

TEST_F(LocalNetwork, ConnectionsAsAnotherUserNeedAShareAndAPlainUserName) {
  struct Case {
    const char* unc;
    std::string user;
    int32_t rc;
  };
  // A domain before the user and an empty user are accepted. Control characters, % and @ are
  // refused, and 257 characters are one over the limit.
  const Case cases[] = {
      {"\\\\SRV1\\DATA", "ADMIN", kSuccess},
      {"\\\\SRV1\\DATA", "SALES\\ADMIN", kSuccess},
      {"\\\\SRV1\\DATA", "", kSuccess},
      {"\\\\SRV1\\NOSUCH", "ADMIN", kBadNetName},
      {"\\\\NOSUCH\\DATA", "ADMIN", kBadNetPath},
      {"\\\\SRV1\\DATA\\SUB", "ADMIN", kInvalidParameter},  // a share, not a folder below it
      {"\\\\SRV1", "ADMIN", kInvalidParameter},
      {"\\\\SRV1\\DATA", "AD\nMIN", kInvalidParameter},
      {"\\\\SRV1\\DATA", "ADMIN%pw", kInvalidParameter},
      {"\\\\SRV1\\DATA", "admin@host", kInvalidParameter},
      {"\\\\SRV1\\DATA", std::string(257, 'a'), kInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unc) + " as " + c.user);
    EXPECT_EQ(add_connection(c.unc, c.user, "pw"), c.rc);
  }
  // The password has the same limit of 256 characters, but its characters are not checked.
  EXPECT_EQ(add_connection("\\\\SRV1\\DATA", "ADMIN", std::string(257, 'p')), kInvalidParameter);
  EXPECT_EQ(cancel_connection("\\\\SRV1\\DATA"), kSuccess);
  EXPECT_EQ(cancel_connection("SRV1\\DATA"), kInvalidParameter);
}

TEST_F(LocalNetwork, WriteAccessIsTriedInAFolderOfADiskShare) {
  // Made directly on disk, so that the folder exists before write access in it is tried.
  std::filesystem::create_directories(dir_ / "data" / "LOGIN");
  EXPECT_EQ(check_write_access("\\\\SRV1\\DATA"), kSuccess);
  EXPECT_EQ(check_write_access("\\\\SRV1\\DATA\\LOGIN"), kSuccess);
  EXPECT_EQ(check_write_access("\\\\SRV1\\DATA\\NOSUCH"), kFileNotFound);
  // A print share takes jobs, yet it has no folder to write in, so access is denied.
  EXPECT_EQ(check_write_access("\\\\SRV1\\PR_LPT1"), kAccessDenied);
  EXPECT_EQ(check_write_access("\\\\SRV1\\NOSUCH"), kBadNetName);
  EXPECT_EQ(check_write_access("\\\\SRV1\\DATA\\..\\x"), kInvalidParameter);
}

}  // namespace
}  // namespace platform::smb
