// The desktop entry that registers the "kestrova" URL scheme.
#include "lib/url_scheme.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(DesktopExecArgument, APlainPathIsOnlyQuoted) {
  EXPECT_EQ(desktop_exec_argument("/usr/bin/kestrova").value(), R"("/usr/bin/kestrova")");
  EXPECT_EQ(desktop_exec_argument("/home/a b/kestrova").value(), R"("/home/a b/kestrova")");
}

TEST(DesktopExecArgument, ReservedSignsAreEscapedForTheQuotingAndTheStringRules) {
  EXPECT_EQ(desktop_exec_argument(R"(/a"b)").value(), R"("/a\\"b")");
  EXPECT_EQ(desktop_exec_argument("/a`b$c").value(), R"("/a\\`b\\$c")");
  // A literal backslash takes four.
  EXPECT_EQ(desktop_exec_argument(R"(/a\b)").value(), R"("/a\\\\b")");
  EXPECT_EQ(desktop_exec_argument("/100%/k").value(), R"("/100%%/k")");
}

TEST(DesktopExecArgument, AControlCharacterCannotBeWritten) {
  EXPECT_FALSE(desktop_exec_argument("/a\nb").has_value());
  EXPECT_FALSE(desktop_exec_argument("/a\tb").has_value());
}

TEST(UrlHandlerEntry, NamesTheProgramWithTheLinkAsItsSingleArgument) {
  auto entry = url_handler_desktop_entry("/opt/k/kestrova", "Kestrova", {"kestrova"});
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=Kestrova\nExec=\"/opt/k/kestrova\" %u\n"
            "MimeType=x-scheme-handler/kestrova;\nNoDisplay=true\nTerminal=false\n");
  EXPECT_EQ(url_handler_file_name("com.kestrova.desktop"), "com.kestrova.desktop.desktop");
}

}  // namespace
}  // namespace kestrova
