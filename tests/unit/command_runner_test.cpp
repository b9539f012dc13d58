// Command snippets through the real /bin/sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "lib/command_runner.hpp"
#include "lib/own_environment.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

TEST(RunCommand, AnswersAndFailures) {
  const struct {
    const char* command;
    bool ok;
    const char* text;
  } cases[] = {
      {"echo hello", true, "hello"},
      {"printf '\\n\\n  first\\r\\nsecond\\n\\n'", true, "first\r\nsecond"},
      {"echo oops 1>&2; exit 3", false, "oops"},
      {"echo partial; exit 3", false, "partial"},
      {"exit 2", false, "Command exited with code 2"},
      {"echo only-errors 1>&2", true, ""},
      {"printf 'caf\\351'", true, "caf\xEF\xBF\xBD"},
      {"kill -9 $$", false, "Command terminated by signal 9"},
      {"read line; echo \"[$line]\"", true, "[]"},  // standard input is the null device
      {"yes | head -n 2", true, "y\ny"},            // SIGPIPE ends `yes` as in a terminal
  };
  for (const auto& c : cases) {
    const auto result = run_command_cmd(c.command);
    EXPECT_EQ(result.has_value(), c.ok) << c.command;
    EXPECT_EQ(result ? *result : result.error(), c.text) << c.command;
  }
}

TEST(RunCommand, NulIsRefusedRatherThanCut) {
  const auto result = run_command_cmd(std::string_view("echo safe\0; echo more", 21));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to execute command: the command contains a NUL character");
}

// Both streams are drained together: neither pipe fills up and stalls the command.
TEST(RunCommand, LargeOutputOnBothStreams) {
  const auto result = run_command_cmd("head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->size(), 3000000u);
}

TEST(RunCommand, OutputIsCutAtTheCap) {
  const auto result = run_command_cmd("head -c 20000000 /dev/zero | tr '\\0' a");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->size(), kCommandOutputCap + std::string_view("\n[output cut at 16 MiB]").size());
  EXPECT_TRUE(result->ends_with("\n[output cut at 16 MiB]"));
}

TEST(RunCommand, CommandsRunSideBySide) {
  // Each waits for the other's marker file, so they finish only when both run at once.
  const testing::TempFolder folder("run");
  const std::string dir = folder.path().string();
  auto a = std::async(std::launch::async, [&] {
    return run_command_cmd("touch " + dir + "/a; for i in $(seq 100); do [ -e " + dir + "/b ] && break; sleep 0.05; done; [ -e " + dir + "/b ] && echo a");
  });
  auto b = std::async(std::launch::async, [&] {
    return run_command_cmd("touch " + dir + "/b; for i in $(seq 100); do [ -e " + dir + "/a ] && break; sleep 0.05; done; [ -e " + dir + "/a ] && echo b");
  });
  EXPECT_EQ(a.get().value_or("failed"), "a");
  EXPECT_EQ(b.get().value_or("failed"), "b");
}

// The program's own tuning stays in its process and out of a command; a value the user had set reaches it.
TEST(RunCommand, GetsTheUsersEnvironmentWithoutOurs) {
  ::setenv("KESTROVA_TEST_USERS", "theirs", 1);
  set_own_variable("KESTROVA_TEST_USERS", "ours");
  set_own_variable("KESTROVA_TEST_OURS", "ours");
  const struct {
    const char* name;
    const char* here;
    const char* in_command;
  } cases[] = {
      {"KESTROVA_TEST_OURS", "ours", "unset"},
      {"KESTROVA_TEST_USERS", "theirs", "theirs"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(std::getenv(c.name), c.here) << c.name;
    EXPECT_EQ(run_command_cmd(std::string("echo ${") + c.name + "-unset}").value_or("failed"), c.in_command) << c.name;
  }
}

}  // namespace
}  // namespace kestrova
