/*
 * Checks the service table against a real file in a fresh temporary root. The fixture points the
 * path layer there, clears the transitions held in memory and builds a chain in which FaxView
 * needs Fax and Fax needs Spooler, with Scan as a stopped second dependent of Spooler. The cases
 * change states through start and stop and read them back with find, dependents and query. The
 * root has to be set before the first table call, or another table would be written.
 */
#include "platform/services.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/paths.h"

namespace platform::services {
namespace {

namespace fs = std::filesystem;

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so tmpl itself becomes the folder's name.
    std::string tmpl = (fs::temp_directory_path() / "brelloc-services-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    paths::set_root(root_);
    reset_transitions();
    ASSERT_EQ(add_service({"Fax", "Fax Service", {"Spooler"}, kRunning}), 0u);
    ASSERT_EQ(add_service({"FaxView", "Fax Viewer", {"Fax"}, kRunning}), 0u);
    ASSERT_EQ(add_service({"Scan", "Scanner", {"Spooler"}, kStopped}), 0u);
  }
  void TearDown() override {
    reset_transitions();
    paths::set_root({});
    fs::remove_all(root_);
  }
  // k must name a service in the table, as the optional is used without a check.
  static uint32_t state(std::string_view k) { return find(k)->state; }
  fs::path root_;
};

TEST_F(Services, TableLivesUnderTheRoot) {
  EXPECT_TRUE(fs::exists(root_ / "services" / "services.tbl"));
  EXPECT_EQ(key_name_of("print spooler"), "Spooler");
  EXPECT_EQ(key_name_of("No Such Service"), std::nullopt);
  EXPECT_EQ(add_service({"fax", "Again", {}, kStopped}), kErrorServiceExists);
  EXPECT_EQ(add_service({"Bad\tName", "x", {}, kStopped}), kErrorInvalidParameter);
  std::vector<std::string> order;
  for (const auto& s : dependents("SPOOLER")) order.push_back(s.key_name);
  EXPECT_EQ(order, (std::vector<std::string>{"FaxView", "Fax", "Scan"})) << "deepest dependents first";
}

TEST_F(Services, ControlManagerRules) {
  struct Step {
    const char* what;
    uint32_t (*op)(std::string_view);
    const char* key;
    uint32_t rc;
  } steps[] = {
      {"running dependents block the stop", stop, "Spooler", kErrorDependentServicesRunning},
      {"stop the leaf", stop, "FaxView", 0},
      {"stop again", stop, "FaxView", kErrorServiceNotActive},
      {"stop fax", stop, "Fax", 0},
      {"stop spooler", stop, "Spooler", 0},
      {"start the leaf starts what it needs", start, "FaxView", 0},
      {"spooler already running", start, "Spooler", kErrorServiceAlreadyRunning},
      {"unknown", start, "Nope", kErrorServiceDoesNotExist},
  };
  // The order matters: each step starts from the states the one before it left.
  for (const Step& s : steps) EXPECT_EQ(s.op(s.key), s.rc) << s.what;
  EXPECT_EQ(state("Spooler"), kRunning);
  EXPECT_EQ(state("Fax"), kRunning);
  EXPECT_EQ(state("Scan"), kStopped);
}

TEST_F(Services, PendingStatesMoveTheCheckPoint) {
  ASSERT_EQ(stop("FaxView"), 0u);
  set_transition("Fax", {2, 300, false, 0});
  ASSERT_EQ(stop("Fax"), 0u);
  Status st;
  ASSERT_EQ(query("Fax", st), 0u);
  EXPECT_EQ(st.state, kStopPending);
  EXPECT_EQ(st.wait_hint_ms, 300u);
  const uint32_t first = st.check_point;
  ASSERT_EQ(query("Fax", st), 0u);
  EXPECT_GT(st.check_point, first);
  // The two pending queries are used up by now, so this one shows the final state.
  ASSERT_EQ(query("Fax", st), 0u);
  EXPECT_EQ(st.state, kStopped);

  set_transition("Fax", {0, 0, true, 0});
  ASSERT_EQ(start("Fax"), 0u);
  Status a, b;
  ASSERT_EQ(query("Fax", a), 0u);
  ASSERT_EQ(query("Fax", b), 0u);
  EXPECT_EQ(b.state, kStartPending);
  EXPECT_EQ(a.check_point, b.check_point) << "a stuck service does not move on";

  // The refusal comes before any look at the dependencies, and its code is handed back unchanged.
  set_transition("FaxView", {0, 0, false, 1058});
  EXPECT_EQ(start("FaxView"), 1058u);
}

}  // namespace
}  // namespace platform::services
