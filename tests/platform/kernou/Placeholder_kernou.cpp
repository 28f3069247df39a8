/*
 * Registers one empty test in the kernou group, which passes.
 */
#include <gtest/gtest.h>
TEST(Placeholder, kernou) {}
