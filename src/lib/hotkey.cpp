#include "lib/hotkey.hpp"

#include "lib/text.hpp"

#include <array>
#include <utility>

namespace kestrova {

namespace {

// Lower case as far as the tables can tell: of the characters beyond ASCII only the Kelvin sign lower-cases
// to an ASCII letter; every other one leaves the word unmatched either way.
std::string to_lower(std::string_view s) {
  constexpr std::string_view kKelvin = "\u212A";
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.substr(i).starts_with(kKelvin)) {
      out.push_back('k');
      i += kKelvin.size() - 1;
      continue;
    }
    const char c = s[i];
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

std::optional<std::string> key_code(std::string_view word) {
  if (word.size() == 1) {
    const char c = word.front();
    if (c >= 'a' && c <= 'z') return std::string("Key") + static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
    return std::nullopt;
  }
  if (word.size() <= 3 && word.front() == 'f') {
    const std::string_view digits = word.substr(1);
    int n = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (digits.front() != '0' && n >= 1 && n <= 12) return "F" + std::string(digits);
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kNamed = {{
      {"space", "Space"},
      {"enter", "Enter"},
      {"tab", "Tab"},
      {"esc", "Escape"},
      {"escape", "Escape"},
      {"delete", "Delete"},
      {"backspace", "Backspace"},
  }};
  for (const auto& [name, code] : kNamed) {
    if (word == name) return std::string(code);
  }
  return std::nullopt;
}

// Sets the modifier a word names; false when it names none.
bool add_modifier(std::string_view word, Modifiers& modifiers) {
  if (word == "ctrl" || word == "control") {
    modifiers.control = true;
  } else if (word == "alt") {
    modifiers.alt = true;
  } else if (word == "shift") {
    modifiers.shift = true;
  } else if (word == "super" || word == "meta" || word == "cmd" || word == "command") {
    modifiers.super = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<KeyCombination> parse_hotkey(std::string_view text) {
  Modifiers modifiers;
  std::optional<std::string> key;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view piece = text.substr(start, plus == std::string_view::npos ? text.npos : plus - start);
    const std::string word = to_lower(trim_space(piece));
    if (!add_modifier(word, modifiers)) {
      if (auto code = key_code(word)) {
        key = std::move(code);
      } else if (word.size() == 1) {
        // A lone sign such as "/" or "-" stands for a key that cannot be registered: it undoes the key so far.
        key.reset();
      }
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::nullopt;
  return KeyCombination{modifiers, std::move(*key)};
}

std::string to_hotkey_text(const KeyCombination& combination) {
  std::string text;
  const auto& m = combination.modifiers;
  if (m.control) text += "Ctrl+";
  if (m.shift) text += "Shift+";
  if (m.alt) text += "Alt+";
  if (m.super) text += "Super+";
  const std::string_view key = combination.key;
  if (key.starts_with("Key")) {
    text += key.substr(3);
  } else if (key.starts_with("Digit")) {
    text += key.substr(5);
  } else {
    text += key;
  }
  return text;
}

}  // namespace kestrova
