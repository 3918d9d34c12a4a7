// The domain list box over a network enumeration that lists what the test gives it.
#include <gtest/gtest.h>

#include <QListWidget>

#include <map>

#include "sibrel.h"
#include "test_dialogs.h"

namespace {

using namespace controls_test;

// Answers from tree and notes each request. A parent without an entry there succeeds and leaves
// out untouched, which differs from one in failing.
class FakeNetwork : public CUiNetworkEnumerator {
 public:
  // Containers by the parent's name; "" is the top of the network.
  std::map<std::string, std::vector<CUiNetResource>> tree;
  std::vector<std::string> failing;  // parents whose enumeration does not open
  std::vector<std::string> asked;

  bool Enumerate(const CUiNetResource* parent, std::vector<CUiNetResource>& out) override {
    std::string key = parent ? parent->remote_name : "";
    // Noted before the failure check, so refused requests are in the list too.
    asked.push_back(key);
    if (std::find(failing.begin(), failing.end(), key) != failing.end()) return false;
    auto it = tree.find(key);
    if (it != tree.end()) out = it->second;
    return true;
  }
};

class DomainList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third entry is a domain at the top level, where only the generic and network entries are
    // expected to be opened.
    net.tree[""] = {{RESOURCEDISPLAYTYPE_GENERIC, "Microsoft Windows Network"},
                    {RESOURCEDISPLAYTYPE_NETWORK, "Samba"},
                    {RESOURCEDISPLAYTYPE_DOMAIN, "NOT-A-PROVIDER"}};
    // The "$" name and the server are there to be left out of the list.
    net.tree["Microsoft Windows Network"] = {{RESOURCEDISPLAYTYPE_DOMAIN, "WORKGRP"},
                                             {RESOURCEDISPLAYTYPE_DOMAIN, "$HIDDEN"},
                                             {2 /* server */, "SRV1"},
                                             {RESOURCEDISPLAYTYPE_DOMAIN, "SALES"}};
    net.tree["Samba"] = {{RESOURCEDISPLAYTYPE_DOMAIN, "ACCOUNTS"}};
    SibrelSetNetworkEnumerator(&net);
  }
  // Takes the pointer back before net is destroyed with the fixture.
  void TearDown() override { SibrelSetNetworkEnumerator(nullptr); }

  // Attaches the box to a list in a dialog and copies the rows straight afterwards, so attaching
  // alone has to fill it.
  std::vector<std::string> listed(int list_id) {
    std::vector<std::string> out;
    ui::ScopedUiTest t;
    with_dialog(t, kEditDialog, [&](ui::Dialog& d) {
      CUiComCtrlListBoxNtDomain box;
      EXPECT_TRUE(box.SubclassDlgItem(list_id, d));
      auto* l = d.item<QListWidget>(list_id);
      for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    });
    return out;
  }

  FakeNetwork net;
};

TEST_F(DomainList, ListsDomainsOfEachProviderInNetworkOrder) {
  EXPECT_EQ(listed(1303), (std::vector<std::string>{"WORKGRP", "SALES", "ACCOUNTS"}));
  // "NOT-A-PROVIDER" is missing here: it must not even be asked.
  EXPECT_EQ(net.asked, (std::vector<std::string>{"", "Microsoft Windows Network", "Samba"}));
}

TEST_F(DomainList, SortedStyleSorts) {
  // The same network as above; only the list's style differs.
  EXPECT_EQ(listed(1304), (std::vector<std::string>{"ACCOUNTS", "SALES", "WORKGRP"}));
}

// One provider's failure must not end the search, so Samba's domain still appears.
TEST_F(DomainList, ProviderThatFailsIsPassedOver) {
  net.failing = {"Microsoft Windows Network"};
  EXPECT_EQ(listed(1303), std::vector<std::string>{"ACCOUNTS"});
}

TEST_F(DomainList, NothingFoundShowsTheFallbackEntry) {
  net.failing = {""};
  EXPECT_EQ(listed(1303), std::vector<std::string>{"WORKGROUP"});
  // With the fake removed, the fallback entry is expected as well.
  SibrelSetNetworkEnumerator(nullptr);
  EXPECT_EQ(listed(1303), std::vector<std::string>{"WORKGROUP"});
}

}  // namespace
