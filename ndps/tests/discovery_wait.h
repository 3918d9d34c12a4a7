// Waiting, in a test, for the main dialog's discovery to end and its rows to
// reach the list: the worker's SNMP waits run on the fake clock, the
// loopback round trips in real time.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <thread>

#include "dialogs.h"

namespace ormidel_test {

inline void settle(ormidel::CPrintServerListDlg& dlg) {
  for (int i = 0; i < 2000 && dlg.discovering(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QApplication::processEvents();
  ASSERT_FALSE(dlg.discovering()) << "the discovery did not end";
}

}  // namespace ormidel_test
