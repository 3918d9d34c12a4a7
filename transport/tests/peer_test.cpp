// placeholder replaced below
#include <gtest/gtest.h>
TEST(Peer, Placeholder) { SUCCEED(); }
