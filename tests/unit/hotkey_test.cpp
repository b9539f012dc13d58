#include <gtest/gtest.h>

#include "lib/hotkey.hpp"

namespace kestrova {
namespace {

struct Case {
  const char* text;
  std::optional<KeyCombination> expected;
};

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kSuper{.super = true};
constexpr Modifiers kCtrlSuper{.control = true, .super = true};

TEST(ParseHotkey, Table) {
  const Case cases[] = {
      {"Ctrl+Space", KeyCombination{kCtrl, "Space"}},
      {" ctrl + SHIFT + k ", KeyCombination{kCtrlShift, "KeyK"}},
      {"Cmd+Esc", KeyCombination{kSuper, "Escape"}},
      {"Control+Meta+Delete", KeyCombination{kCtrlSuper, "Delete"}},
      {"Command+Backspace", KeyCombination{kSuper, "Backspace"}},
      {"Space", KeyCombination{kNone, "Space"}},
      {"K+Ctrl", KeyCombination{kCtrl, "KeyK"}},
      {"Ctrl+A+B", KeyCombination{kCtrl, "KeyB"}},
      {"Ctrl+A+/", std::nullopt},
      {"Ctrl+/+A", KeyCombination{kCtrl, "KeyA"}},
      {"Ctrl+Shift+", std::nullopt},
      {"", std::nullopt},
      {"Ctrl+PageUp", std::nullopt},
      {"Ctrl+F13", std::nullopt},
      {"Ctrl+F0", std::nullopt},
      {"Ctrl+F01", std::nullopt},
      {"Alt+F12", KeyCombination{kAlt, "F12"}},
      {"Alt+f1", KeyCombination{kAlt, "F1"}},
      {"Ctrl+Shift+1", KeyCombination{kCtrlShift, "Digit1"}},
      {"Ctrl+\xC3\xA9", std::nullopt},                          // é is skipped, it does not clear
      {"Ctrl+A+\xC3\xA9", KeyCombination{kCtrl, "KeyA"}},
      {"Shift+Shift+Tab", KeyCombination{kShift, "Tab"}},
      {"Ctrl++", std::nullopt},
      {"Ctrl+Enter", KeyCombination{kCtrl, "Enter"}},
      {"\xE2\x80\x83" "Ctrl\xC2\xA0+\tz\n", KeyCombination{kCtrl, "KeyZ"}},  // Unicode blanks are trimmed
      {"Ctrl+\xE2\x84\xAA", KeyCombination{kCtrl, "KeyK"}},     // the Kelvin sign lower-cases to k
      {"Ctrl+Numpad1", std::nullopt},
      {"Ctrl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hotkey(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ParseHotkey, CanonicalTextNamesTheCombination) {
  EXPECT_EQ(to_hotkey_text(*parse_hotkey("shift+ctrl+1")), "Ctrl+Shift+1");
  EXPECT_EQ(to_hotkey_text(*parse_hotkey("super+alt+esc")), "Alt+Super+Escape");
  EXPECT_EQ(to_hotkey_text(*parse_hotkey("space")), "Space");
}

}  // namespace
}  // namespace kestrova
