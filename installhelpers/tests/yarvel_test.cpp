/*
 * Drives the service control against a service table kept in a fresh temporary root, with a fake
 * clock for the waits and message boxes recorded instead of shown. A new table already holds a
 * running Spooler, displayed as Print Spooler, and the tests hang their own dependents on it.
 * Root, transitions and message log outlive a test, so SetUp prepares them and TearDown clears
 * them. Pretended transitions make a service slow, stuck or failing.
 */
#include "yarvel.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;
namespace svc = platform::services;

class Yarvel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "brelloc-yarvel-XXXXXX").string();
    // Fills in the X characters in place, so the root may be taken from tmpl only after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    platform::paths::set_root(root_);
    svc::reset_transitions();
    platform::ui::messages().set_recording(true);
    platform::ui::messages().clear();
  }
  void TearDown() override {
    platform::ui::messages().clear();
    svc::reset_transitions();
    platform::paths::set_root({});
    fs::remove_all(root_);
  }
  static void add(const char* key, uint32_t state, const char* dep = "Spooler") {
    // A failed assertion here leaves only this helper; the calling test goes on. The key Fax gets
    // the display name Fax Service.
    ASSERT_EQ(svc::add_service({key, std::string(key) + " Service", {dep}, state}), 0u);
  }
  // The result of find is used unchecked, so the key must be in the table.
  static uint32_t state(const char* key) { return svc::find(key)->state; }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& r : platform::ui::messages().log()) out.push_back(r.text);
    return out;
  }
  platform::ScopedFakeClock clock_;
  fs::path root_;
};

// Scan is down before the stop, so it must neither enter the record nor be started later; the
// record holds two names, and index 2 is already past its end.
TEST_F(Yarvel, StopAndStartRestartExactlyTheDependentsItStopped) {
  add("Fax", svc::kRunning);
  add("Scan", svc::kStopped);
  add("Share", svc::kRunning);
  CManIpServices m;
  ASSERT_EQ(m.ServicesControl("Print Spooler", 1), 1);
  EXPECT_EQ(state("Spooler"), svc::kStopped);
  EXPECT_EQ(state("Fax"), svc::kStopped);
  EXPECT_EQ(state("Share"), svc::kStopped);
  // The record functions take a plain char pointer, so the key must be a writable array and not a
  // literal.
  char spooler[] = "Spooler";
  ActiveDepends* r = m.FindDependList(spooler);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetCount(), 2u);
  EXPECT_STREQ(r->GetDependName(0), "Fax");
  EXPECT_STREQ(r->GetDependName(1), "Share");
  EXPECT_EQ(r->GetDependName(2), nullptr);

  ASSERT_EQ(m.ServicesControl("Print Spooler", 16), 1);
  EXPECT_EQ(state("Spooler"), svc::kRunning);
  EXPECT_EQ(state("Fax"), svc::kRunning);
  EXPECT_EQ(state("Share"), svc::kRunning);
  EXPECT_EQ(state("Scan"), svc::kStopped) << "a dependent that was stopped stays stopped";
  EXPECT_EQ(m.FindDependList(spooler), nullptr);
  EXPECT_TRUE(texts().empty());
}

// A fake clock that notes, at each sleep, which of the named services run.
class RunningAtSleeps final : public platform::Clock {
 public:
  explicit RunningAtSleeps(std::vector<std::string> watched) : watched_(std::move(watched)) {}
  uint64_t now_ms() override { return fake_.now_ms(); }
  std::chrono::system_clock::time_point wall() override { return fake_.wall(); }
  void sleep_ms(uint64_t ms) override {
    std::string running;
    for (const auto& w : watched_) {
      // Names appear in the watched order, not in the order they started; the order of starting
      // shows only in how the set grows from one entry to the next.
      if (svc::find(w)->state == svc::kRunning) running += w + " ";
    }
    // Only changes are noted, so several sleeps within one wait leave a single entry.
    if (seen.empty() || seen.back() != running) seen.push_back(running);
    fake_.sleep_ms(ms);
  }
  bool wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t timeout_ms,
                const std::function<bool()>& pred) override {
    return fake_.wait_for(lock, cv, timeout_ms, pred);
  }
  bool is_fake() const override { return true; }
  std::vector<std::string> seen;

 private:
  std::vector<std::string> watched_;
  platform::FakeClock fake_;
};

TEST_F(Yarvel, StartWithoutRecordStartsEveryDependentTheLastFirst) {
  add("Fax", svc::kStopped);
  add("Scan", svc::kRunning);
  add("Share", svc::kStopped);
  add("Late", svc::kStopped);
  // The services are stopped directly and not through CManIpServices, so there is no record and
  // the start must fall back on the full list of dependents.
  ASSERT_EQ(svc::stop("Scan"), 0u);
  ASSERT_EQ(svc::stop("Spooler"), 0u);
  // One dependent does not start: that is not reported, and the others start.
  svc::set_transition("Late", {0, 0, false, 1058});
  RunningAtSleeps clock({"Spooler", "Fax", "Scan", "Share"});
  platform::set_clock(&clock);
  CManIpServices m;
  // Not an ASSERT: leaving the test here would skip the reset below and keep a pointer to a dead
  // local clock installed.
  EXPECT_EQ(m.ServicesControl("Print Spooler", 16), 1);
  platform::set_clock(nullptr);
  // The dependents were added as Fax, Scan, Share, Late and start from the end. Late fails at once
  // and is not waited for; then Share, Scan and Fax join one by one.
  EXPECT_EQ(clock.seen, (std::vector<std::string>{"Spooler ", "Spooler Share ", "Spooler Scan Share ",
                                                  "Spooler Fax Scan Share "}));
  EXPECT_EQ(state("Late"), svc::kStopped);
  EXPECT_TRUE(texts().empty());
}

TEST_F(Yarvel, TwoStopsUseTheNewerRecordFirst) {
  CManIpServices m;
  char spooler[] = "Spooler";
  ActiveDepends* older = m.MakeDependentList(spooler);
  char fax[] = "Fax";
  older->AddDependName(fax);
  // A second stop of the same service does not replace the first record but hides it until the
  // newer one is killed.
  ActiveDepends* newer = m.MakeDependentList(spooler);
  EXPECT_EQ(m.FindDependList(spooler), newer);
  m.KillDependList(spooler);
  EXPECT_EQ(m.FindDependList(spooler), older);
  m.KillDependList(spooler);
  EXPECT_EQ(m.FindDependList(spooler), nullptr);
  m.KillDependList(spooler);  // nothing left: nothing happens
}

TEST_F(Yarvel, RecordHoldsTenNames) {
  ActiveDepends r;
  std::string name;
  for (int i = 0; i < 10; ++i) {
    name = "Dep" + std::to_string(i);
    EXPECT_EQ(r.AddDependName(name.data()), 1);
  }
  // The limit counts names per record, and a refused name leaves the count at ten.
  name = "Eleventh";
  EXPECT_EQ(r.AddDependName(name.data()), 0);
  EXPECT_EQ(r.GetCount(), 10u);
  std::string longname(40, 'L');
  r.SetServiceName(longname.data());
  EXPECT_EQ(std::string(r.GetServiceName()), longname) << "a long name is kept whole";
}

TEST_F(Yarvel, EleventhRunningDependentRefusesTheStop) {
  // One more than a record can hold. The refusal must come before the first stop, which is why
  // Dep0 is checked as still running.
  for (int i = 0; i < 11; ++i) add(("Dep" + std::to_string(i)).c_str(), svc::kRunning);
  CManIpServices m;
  EXPECT_EQ(m.ServicesControl("Print Spooler", 1), 0);
  EXPECT_EQ(state("Spooler"), svc::kRunning);
  EXPECT_EQ(state("Dep0"), svc::kRunning) << "nothing stopped";
  ASSERT_EQ(texts().size(), 1u);
}

TEST_F(Yarvel, FailuresAreReportedWithWhatFailed) {
  // The name is looked up before the code is examined, so an unknown name fails even with code 7,
  // while a known name with code 7 returns 1 without a message. An empty text means that no
  // message may appear.
  struct Case {
    const char* what;
    const char* display;
    unsigned long code;
    svc::Transition spooler;
    int rc;
    std::string text;
  } cases[] = {
      {"unknown name, stop", "No Such", 1, {}, 0, "Warning, Service entered not found!"},
      {"unknown name, other code", "No Such", 7, {}, 0, "Warning, Service entered not found!"},
      {"stuck stop", "Print Spooler", 1, {0, 10, true, 0}, 0, "The servicecould not be started."},
      {"stuck start", "Print Spooler", 16, {0, 10, true, 0}, 0, "The spooler service could not be started"},
      {"other code", "Print Spooler", 7, {}, 1, ""},
  };
  for (const Case& c : cases) {
    svc::reset_transitions();
    platform::ui::messages().clear();
    svc::set_transition("Spooler", c.spooler);
    // A new object for each case, so no record of an earlier stop reaches the next one. The
    // service table itself is not reset between cases.
    CManIpServices m;
    EXPECT_EQ(m.ServicesControl(c.display, c.code), c.rc) << c.what;
    const auto t = texts();
    if (c.text.empty()) {
      EXPECT_TRUE(t.empty()) << c.what;
    } else {
      ASSERT_EQ(t.size(), 1u) << c.what;
      EXPECT_EQ(t[0], c.text) << c.what;
    }
  }
  svc::reset_transitions();
  platform::ui::messages().clear();
  fs::remove(root_ / "services" / "services.tbl");  // the table as new: the spooler running
  ASSERT_EQ(svc::stop("Spooler"), 0u);
  // Here the start itself is refused, so the error number appears in the message and no wait takes
  // place.
  svc::set_transition("Spooler", {0, 0, false, 1058});
  CManIpServices m;
  EXPECT_EQ(m.ServicesControl("Print Spooler", 16), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"Error in starting service 1058"});
}

TEST_F(Yarvel, DependentThatDoesNotRestartKeepsTheRecord) {
  add("Fax", svc::kRunning);
  CManIpServices m;
  ASSERT_EQ(m.ServicesControl("Print Spooler", 1), 1);
  // The Spooler comes up but Fax does not, so ServicesControl returns 0 before it drops the
  // record.
  svc::set_transition("Fax", {0, 0, false, 1058});
  EXPECT_EQ(m.ServicesControl("Print Spooler", 16), 0);
  EXPECT_EQ(texts(), std::vector<std::string>{"The dependent service Fax could not be started"});
  char spooler[] = "Spooler";
  EXPECT_NE(m.FindDependList(spooler), nullptr) << "a second start tries again";
  svc::reset_transitions();
  // The Spooler already runs by now; that error is accepted, and the kept record leads to Fax
  // again.
  EXPECT_EQ(m.ServicesControl("Print Spooler", 16), 1);
  EXPECT_EQ(state("Fax"), svc::kRunning);
}

TEST_F(Yarvel, WaitFollowsCheckPointsAndTimeOuts) {
  ASSERT_EQ(svc::stop("Spooler"), 0u);
  CManIpServices m;
  char spooler[] = "Spooler";
  svc::set_transition("Spooler", {3, 500, false, 0});
  ASSERT_EQ(svc::start("Spooler"), 0u);
  const uint64_t t0 = platform::now_ms();
  EXPECT_EQ(m.WaitForService(spooler, svc::kRunning, 0xFFFFFFFFul), 1);
  // At least 1000 + 1500 = 2500 ms on the fake clock.
  EXPECT_GE(platform::now_ms() - t0, 1000u + 3 * 500u) << "the first sleep, then the hints";

  ASSERT_EQ(svc::stop("Spooler"), 0u);
  svc::set_transition("Spooler", {0, 200, true, 0});
  ASSERT_EQ(svc::start("Spooler"), 0u);
  // No limit is set, so it is the lack of progress that ends this wait, not a deadline.
  EXPECT_EQ(m.WaitForService(spooler, svc::kRunning, 0xFFFFFFFFul), 0) << "check point does not move";
  // The first sleep of 1000 ms already passes the 500 ms deadline, so the first look times out.
  EXPECT_EQ(m.WaitForService(spooler, svc::kRunning, 500), 0) << "past the deadline";
  char none[] = "Nope";
  // The query fails for a key that is not in the table, which ends the wait with 0.
  EXPECT_EQ(m.WaitForService(none, svc::kRunning, 500), 0);
}

TEST_F(Yarvel, AnyDepends) {
  CManIpServices m;
  EXPECT_EQ(m.AnyDepends("Print Spooler"), 0);
  // A stopped dependent counts too, unlike in a stop, where only running ones matter.
  add("Scan", svc::kStopped);
  EXPECT_EQ(m.AnyDepends("Print Spooler"), 1);
  EXPECT_EQ(m.AnyDepends("No Such"), 0);
}

}  // namespace
