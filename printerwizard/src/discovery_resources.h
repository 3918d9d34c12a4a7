// The resources of the print server page, its search dialog and the
// network browse dialog: their numbers, strings and templates, which the
// module of resources.h takes in.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace jastel {

// Templates.
inline constexpr int kSearchDialog = 562;
inline constexpr int kBrowseDialog = 165;

// Print server page 102.
inline constexpr int kServerTree = 1000;
inline constexpr int kRefreshButton = 1001;
inline constexpr int kPathEdit = 1003;
inline constexpr int kBrowseButton = 1032;
inline constexpr int kDiscoveryPicture = 1039;

// Search dialog 562.
inline constexpr int kSearchAnimation = 572;
inline constexpr int kSearchProgress = 2055;
inline constexpr int kSearchDevice = 2057;
inline constexpr int kSearchCancel = 2049;

// Browse dialog 165.
inline constexpr int kBrowseTree = 1000;
inline constexpr int kBrowsePath = 1034;
inline constexpr int kBrowseStop = 1035;
inline constexpr int kBrowseRefresh = 1036;
inline constexpr int kBrowseCount = 1039;
inline constexpr int kBrowseWorking = 1042;
inline constexpr int kBrowseHelp = 57670;

enum : int {
  IDS_UNKNOWN_ERROR = 103,
  IDS_NO_NETWORK = 104,
  IDS_NOT_AUTHENTICATED = 105,
  IDS_COUNT = 109,
  IDS_ENABLE_TCPIP = 113,
  IDS_UNKNOWN_PORT_TYPE = 5035,
  IDS_FINDING = 32842,
  IDS_DEVICE_LINE = 32843,
  IDS_PROCESSING = 32844,
  IDS_NO_SHARE_NAME = 32847,
  IDS_SHARE_LABEL = 32848,
  IDS_UNC_FORMAT = 32850,
  IDS_PATH_NOT_FOUND = 32884,
  IDS_HOST_BASED = 32928,
};

// The pictures of the two trees, by the bitmap numbers of their items.
enum : int {
  kBitmapServer = 500,
  kBitmapPort = 503,
  kBitmapPlaceholder = 505,
  kBitmapNetServer = 172,
  kBitmapDomain = 173,
  kBitmapRoot = 174,
  kBitmapFolder = 175,
  kBitmapNetwork = 176,
  kBitmapGroup = 177,
  kBitmapTree = 178,
  kBitmapOther = 179,
};
const platform::ui::ImageList& tree_images();
// The image of a bitmap number in tree_images().
int image_index(int bitmap);

std::vector<platform::ui::StringEntry> discovery_strings();
std::vector<platform::ui::DialogTemplate> discovery_templates();

}  // namespace jastel
