// The pictures of the print servers in the manager's lists: a small
// drawing of each family's box (or card), greyed and crossed out when the
// print server did not answer.
#pragma once

#include <QIcon>

namespace dravik32 {

// index: a device image list index (DeviceIcon).
QIcon DevicePicture(int index);

}  // namespace dravik32
