/*
 * Registers one empty test in the bson group, which passes.
 */
#include <gtest/gtest.h>
TEST(Placeholder, bson) {}
