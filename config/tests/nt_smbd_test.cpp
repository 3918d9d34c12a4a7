// The network browse tree against a real smbd on loopback, through the smb
// layer's libsmbclient back end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTreeWidget>

#include "platform/smb.h"
#include "platform/ui.h"
#include "smbd_peer.h"

#include "../src/nt_sheet.h"

namespace {

namespace smb = platform::smb;

TEST(NtBrowseSmbd, AServerItemFillsWithItsDiskSharesOnly) {
  if (!brelloc_test::SmbdPeer::available())
    GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  brelloc_test::SmbdPeer peer({"PR_LPT1"}, {"RBL", "CODE"});
  ASSERT_TRUE(peer.running()) << "smbd did not start:\n" << peer.log();
  ::setenv("BRELLOC_SMB_PORT", std::to_string(peer.port()).c_str(), 1);
  smb::use_local_network(false);
  ASSERT_TRUE(platform::ui::ensure_application());
  {
    QTreeWidget tree;
    palvor::set_browse_images(&tree);
    QTreeWidgetItem* server = platform::ui::InsertTreeItem(&tree, nullptr, "\\\\127.0.0.1");
    palvor::set_browse_image(server, palvor::kImgServer);
    palvor::fill_browse_tree(&tree, server);
    std::vector<std::string> shares;
    for (int i = 0; i < server->childCount(); ++i) {
      shares.push_back(server->child(i)->text(0).toStdString());
      EXPECT_EQ(platform::ui::GetTreeItemData(server->child(i)), uintptr_t(palvor::kImgShare));
    }
    // Sorted; the printer share is not a place for files.
    EXPECT_EQ(shares, (std::vector<std::string>{"\\\\127.0.0.1\\CODE", "\\\\127.0.0.1\\RBL"}));
  }
  smb::use_local_network(true);  // drops the libsmbclient context before smbd goes
}

}  // namespace
