// The end of a program that cannot go on: its line on standard error and its exit code.
#include "lib/fatal.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(EndFatally, WritesItsLineAndEndsWithItsCode) {
  EXPECT_EXIT(end_fatally("broken invariant"), ::testing::ExitedWithCode(101), "^kestrova: fatal: broken invariant\n$");
  EXPECT_EXIT(end_fatally("no thread", 7, ""), ::testing::ExitedWithCode(7), "^kestrova: no thread\n$");
}

}  // namespace
}  // namespace kestrova
