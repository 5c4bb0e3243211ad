#include <gtest/gtest.h>
TEST(PlayerTargetSystem, Placeholder) {}
