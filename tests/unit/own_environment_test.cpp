// What a program started for the user inherits (a command, the restart): the environment without our own names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/own_environment.hpp"

namespace kestrova {
namespace {

TEST(OwnEnvironment, DropsOnlyTheNamedEntries) {
  const std::vector<std::string> names = {"GDK_GL", "JSC_useFTLJIT"};
  const struct {
    const char* entry;
    bool kept;
  } cases[] = {
      {"GDK_GL=disable", false},
      {"JSC_useFTLJIT=", false},      // empty, but set
      {"GDK_GLX=1", true},            // a longer name that starts with ours
      {"GDK=1", true},                // a shorter one
      {"HOME=/home/user", true},
      {"NOTE=GDK_GL=disable", true},  // our name in a value
      {"GDK_GL", false},              // no value at all
  };
  std::vector<const char*> environment;
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    environment.push_back(c.entry);
    if (c.kept) expected.emplace_back(c.entry);
  }
  environment.push_back(nullptr);
  EXPECT_EQ(environment_without(environment.data(), names), expected);
  EXPECT_EQ(environment_without(environment.data(), {}).size(), std::size(cases));
}

}  // namespace
}  // namespace kestrova
