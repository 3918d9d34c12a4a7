// The other two builds, loaded as an outside caller loads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/nwworld.h"

namespace {

// Three attached servers, in an order the tests depend on: FS0 is version 3, FS1 is version 4 with
// a bindery login, and FS2 has a directory login and the only volume. A walk over them therefore
// meets each kind of result once.
const char* kWorld = R"({"attached": ["FS0", "FS1", "FS2"],
  "file_servers": [{"name": "FS0", "version": [3, 12], "authentication": "bindery"},
                   {"name": "FS1", "version": [4, 11], "tree": "ACME", "authentication": "bindery"},
                   {"name": "FS2", "version": [5, 0], "tree": "ACME", "volumes": ["DATA"], "authentication": "directory"}],
  "directory": {"tree": "ACME", "context": "ACME", "user": "ADMIN.ACME", "authenticated": true,
                "objects": [{"name": "ACME", "class": "Organization"},
                            {"name": "ADMIN.ACME", "class": "User", "password": "pw"}]}})";

// Owns one dlopen handle for the length of a test, so pointers from get must not be used after it
// goes. RTLD_NOW makes an unresolved symbol fail the load itself, and RTLD_LOCAL keeps one build's
// exports out of later lookups for another.
struct Library {
  explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  // A name that is not exported gives null, which the tests use to check absence as well as
  // presence; void serves as Fn when the pointer is never called. Assert the handle first, since
  // glibc treats a null handle as a search of the whole process.
  template <typename Fn>
  Fn* get(const char* name) {
    return reinterpret_cast<Fn*>(dlsym(handle, name));
  }
  void* handle;
};

using Check = int32_t(uint32_t*);
using Info = int32_t(char*, char*, char*, char*);

}  // namespace

TEST(MirvekBuilds, NineXExportsTheSuffixedNames) {
  Library lib(MIRVEK9X_PATH);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_NE(lib.get<int32_t(const char*)>("AskforLogin9X"), nullptr);
  EXPECT_NE(lib.get<void>("CreateMuddyFile"), nullptr);
  EXPECT_NE(lib.get<void>("GetMuddyFile"), nullptr);
  EXPECT_EQ(lib.get<void>("CheckAnyConnection"), nullptr);
  EXPECT_EQ(lib.get<void>("AskforLogin"), nullptr);
  ASSERT_TRUE(nwworld::load_fixture_text(kWorld));
  auto check = lib.get<Check>("CheckAnyConnection9X");
  ASSERT_NE(check, nullptr);
  // The position carries the walk from one call to the next, so the three calls report on FS0, FS1
  // and FS2 in turn.
  uint32_t position = 0;
  EXPECT_EQ(check(&position), 3) << "the first connection is to a version 3 server";
  EXPECT_EQ(check(&position), 0) << "a bindery login";
  EXPECT_EQ(check(&position), 1);
  char path[107], tree[52], context[52], user[256];
  ASSERT_EQ(lib.get<Info>("GetServerInfo9X")(path, tree, context, user), 0);
  EXPECT_STREQ(path, "\\\\FS2\\DATA\\");
  EXPECT_EQ(lib.get<int32_t(const char*)>("AskforLogin9X")("ADMIN"), 0);
}

TEST(MirvekBuilds, ScanBuildWalksToTheFirstDirectoryLogin) {
  Library lib(MIRVEKSCAN_PATH);
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_EQ(lib.get<void>("AskforLogin"), nullptr);
  ASSERT_TRUE(nwworld::load_fixture_text(kWorld));
  auto check = lib.get<Check>("CheckAnyConnection");
  ASSERT_NE(check, nullptr);
  uint32_t position = 0;
  // One call passes over FS0 and FS1, which the 9X build reports one by one, and leaves the
  // position at 3, just past FS2 at index 2.
  EXPECT_EQ(check(&position), 1);
  EXPECT_EQ(position, 3u);
  char path[107], tree[52], context[52], user[256];
  ASSERT_EQ(lib.get<Info>("GetServerInfo")(path, tree, context, user), 0);
  EXPECT_STREQ(path, "\\\\FS2\\DATA\\");
  EXPECT_STREQ(tree, "ACME");
  EXPECT_STREQ(user, "ADMIN.ACME");
  EXPECT_EQ(check(&position), 0) << "no connection left";
}
