// The desktop entry that registers the "kestrova" URL scheme.
#include "lib/url_scheme.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(DesktopExecArgument, QuotedOnlyWhenTheRulesAskAndEscapedForTheQuotingAndTheStringRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      // Plain paths stand as they are, as xdg-open's generic mode needs them.
      {"/usr/bin/kestrova", "/usr/bin/kestrova"},
      {"/opt/Kestrova-0.3.2_x86+64/k=1,2@host:\xc3\xa9", "/opt/Kestrova-0.3.2_x86+64/k=1,2@host:\xc3\xa9"},
      {"/100%/k", "/100%%/k"},  // a field code sign is doubled, quoted or not
      // A reserved character makes the whole argument quoted.
      {"/home/a b/kestrova", R"("/home/a b/kestrova")"},
      {"/a'b", R"("/a'b")"},
      {"/a~b/(c)/d;e&f|g<h>i*j?k#l", R"("/a~b/(c)/d;e&f|g<h>i*j?k#l")"},
      {"/a b/100%", R"("/a b/100%%")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},  // a literal backslash takes four
      {"", R"("")"},
  };
  for (auto [path, written] : cases) EXPECT_EQ(desktop_exec_argument(path).value(), written) << path;
}

TEST(DesktopExecArgument, AControlCharacterCannotBeWritten) {
  EXPECT_FALSE(desktop_exec_argument("/a\nb").has_value());
  EXPECT_FALSE(desktop_exec_argument("/a\tb").has_value());
}

TEST(UrlHandlerEntry, NamesTheProgramWithTheLinkAsItsSingleArgument) {
  auto entry = url_handler_desktop_entry("/opt/k/kestrova", "Kestrova", {"kestrova"}, "com.kestrova.desktop");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=Kestrova\nExec=/opt/k/kestrova %u\nIcon=com.kestrova.desktop\n"
            "MimeType=x-scheme-handler/kestrova;\nNoDisplay=true\nTerminal=false\n");
  EXPECT_EQ(url_handler_file_name("com.kestrova.desktop"), "com.kestrova.desktop.desktop");
}

}  // namespace
}  // namespace kestrova
