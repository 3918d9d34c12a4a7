// Fields of the packed records that cross the exported interfaces may lie at
// misaligned addresses, and gtest's comparisons bind their arguments to
// references, which must not point there. Compare such a field by value:
//   EXPECT_EQ(by_value(status.count), 3u);
#pragma once

template <class T>
constexpr T by_value(T value) {
  return value;
}
