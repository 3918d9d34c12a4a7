// Built into every gui test: a screenshot whose window the layout check
// finds fault with fails the test that took it.
#include <gtest/gtest.h>

#include "platform/ui.h"

namespace {

const bool installed = [] {
  platform::ui::set_layout_reporter([](const std::string& report) { ADD_FAILURE() << report; });
  return true;
}();

}  // namespace
