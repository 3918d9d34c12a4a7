// The layout check that runs behind every screenshot.
#pragma once

#include <QWidget>

#include <string>

namespace platform::ui {

// Checks window as the screenshot name shows it and hands what is wrong to
// the layout reporter.
void check_screenshot(QWidget* window, const std::string& name);

}  // namespace platform::ui
