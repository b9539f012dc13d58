// Hotkey texts such as "Ctrl+Shift+1" and the key combinations they name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

struct Modifiers {
  bool alt = false;
  bool control = false;
  bool shift = false;
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// A set of modifiers with one key, the key named by its W3C UI Events `code` value ("KeyA", "Digit1",
// "F5", "Space", "Enter", "Tab", "Escape", "Delete", "Backspace").
struct KeyCombination {
  Modifiers modifiers;
  std::string key;
  friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

// The combination a hotkey text names, or none when no key word is found. Lenient: case, blanks, word order
// and aliases (Control, Meta, Cmd, Command, Esc) don't matter; unknown words are passed over.
std::optional<KeyCombination> parse_hotkey(std::string_view text);

// The global shortcuts a registration could not make, each with the reason in words.
struct ShortcutFailures {
  std::optional<std::string> main;           // the main hotkey
  std::map<std::string, std::string> pages;  // page id -> its page hotkey's reason
  bool empty() const { return !main && pages.empty(); }
  friend bool operator==(const ShortcutFailures&, const ShortcutFailures&) = default;
};

// The canonical text of a combination ("Ctrl+Shift+K"), for messages.
std::string to_hotkey_text(const KeyCombination& combination);

}  // namespace kestrova
