// The pictures of the print servers in the manager's lists: a small
// drawing of each family's box (or card), greyed and crossed out when the
// print server did not answer.
#pragma once

#include <QIcon>

namespace dravik32 {

// index: a device image list index (DeviceIcon).
QIcon DevicePicture(int index);
// index: a group image list index (GroupIcon) of a model group: its print
// servers' picture, with a stripe where two models of a family would look
// alike; null for All and the user's groups.
QIcon GroupPicture(int index);

}  // namespace dravik32
