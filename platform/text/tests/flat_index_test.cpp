#include "platform/flat_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Few distinct hashes, so that names share probe runs, runs wrap around the
// end of the array and removals must shift the names behind them.
struct CrowdedHash {
  size_t operator()(std::string_view name) const { return name.empty() ? 0 : static_cast<size_t>(name.back() % 5); }
};

// An owner's list with holes where names were taken out.
struct Owner {
  std::vector<std::string> names;
  auto name_of() const {
    return [this](size_t i) { return std::string_view(names[i]); };
  }
};

template <class Index>
void expect_same(const Index& index, const Owner& owner, const std::map<std::string, size_t>& model) {
  ASSERT_EQ(index.size(), model.size());
  for (const auto& [name, pos] : model) EXPECT_EQ(index.find(name, owner.name_of()), pos) << name;
}

TEST(FlatIndex, InsertsAndRemovalsInAnyOrderKeepEveryOtherNameFound) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    platform::FlatIndex<CrowdedHash, platform::ExactEqual> index;
    Owner owner;
    std::map<std::string, size_t> model;
    for (int step = 0; step < 3000; ++step) {
      const std::string name = "n" + std::to_string(random() % 200);
      if (auto it = model.find(name); it != model.end() && random() % 2) {
        EXPECT_EQ(index.erase(name, owner.name_of()), it->second);
        model.erase(it);
      } else if (it == model.end()) {
        ASSERT_EQ(index.find(name, owner.name_of()), index.npos);
        index.insert(name, owner.names.size());
        model[name] = owner.names.size();
        owner.names.push_back(name);
      }
    }
    expect_same(index, owner, model);
    for (int i = 0; i < 200; ++i) {
      const std::string absent = "x" + std::to_string(i);
      EXPECT_EQ(index.find(absent, owner.name_of()), index.npos);
      EXPECT_EQ(index.erase(absent, owner.name_of()), index.npos);
    }
  }
}

TEST(FlatIndex, ClosingAGapAndRepositioningFollowTheOwnersList) {
  platform::FlatIndex<CrowdedHash, platform::ExactEqual> index;
  Owner owner{{"a1", "b2", "c3", "d4", "e5"}};
  for (size_t i = 0; i < owner.names.size(); ++i) index.insert(owner.names[i], i);
  // The owner drops "b2" from its list: later names move up by one.
  ASSERT_EQ(index.erase("b2", owner.name_of()), 1u);
  owner.names.erase(owner.names.begin() + 1);
  index.close_gap(1);
  expect_same(index, owner, {{"a1", 0}, {"c3", 1}, {"d4", 2}, {"e5", 3}});
  // It moves "e5" to the front after clearing that name's place.
  index.erase("a1", owner.name_of());
  index.reposition("e5", 3, 0);
  owner.names = {"e5", "c3", "d4"};
  expect_same(index, owner, {{"e5", 0}, {"c3", 1}, {"d4", 2}});
}

TEST(FlatIndex, NoCaseNamesAreOneNameAndReserveKeepsWhatIsFiled) {
  platform::FlatIndex<platform::NoCaseHash, platform::NoCaseEqual> index;
  Owner owner{{"Port1", "LPT1:"}};
  index.insert(owner.names[0], 0);
  index.insert(owner.names[1], 1);
  index.reserve(100000);
  EXPECT_EQ(index.find("PORT1", owner.name_of()), 0u);
  EXPECT_EQ(index.find("lpt1:", owner.name_of()), 1u);
  EXPECT_EQ(index.find("Port2", owner.name_of()), index.npos);
}

// A cleared index keeps its array: filled again, by the hashed calls a bulk
// load uses, every name is found, none of the old ones is, and its crowded
// probe runs still end.
TEST(FlatIndex, AClearedIndexFilledAgainByHashFindsOnlyTheNewNames) {
  platform::FlatIndex<CrowdedHash, platform::ExactEqual> index;
  using Index = decltype(index);
  Owner owner;
  for (int i = 0; i < 500; ++i) {
    owner.names.push_back("old" + std::to_string(i));
    index.insert(owner.names.back(), owner.names.size() - 1);
  }
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find("old7", owner.name_of()), index.npos);
  index.prefetch(Index::hash_of("anything"));  // harmless at any time
  owner.names.clear();
  std::map<std::string, size_t> model;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "new" + std::to_string(i);
    const uint32_t h = Index::hash_of(name);
    index.prefetch(h);
    ASSERT_EQ(index.find_hashed(h, name, owner.name_of()), index.npos);
    index.insert_hashed(h, owner.names.size());
    model[name] = owner.names.size();
    owner.names.push_back(name);
  }
  expect_same(index, owner, model);
  for (int i = 0; i < 500; i += 50) EXPECT_EQ(index.find("old" + std::to_string(i), owner.name_of()), index.npos);
  platform::FlatIndex<platform::ExactHash, platform::ExactEqual> empty;
  empty.prefetch(0);
  EXPECT_EQ(empty.find("x", owner.name_of()), empty.npos);
}

}  // namespace
