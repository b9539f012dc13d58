// The clipboard history shown on the page of the clipboard kind.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "lib/guarded.hpp"

namespace kestrova {

struct ClipboardItem {
  enum class Type { text, image };
  Type type = Type::text;
  std::string text;      // type text
  std::string data_url;  // type image: "data:image/png;base64,..."
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

struct ClipboardHistory {
  // The sequence number of the program's own last write, ignored once by the watcher.
  std::optional<std::uint32_t> skip_seq;
  // Newest at the front.
  std::deque<ClipboardItem> history;
  std::uint32_t last_seq = 0;
};

struct ClipboardState {
  explicit ClipboardState(std::uint32_t current_seq) : value(ClipboardHistory{{}, {}, current_seq}) {}
  Guarded<ClipboardHistory> value;
};

}  // namespace kestrova
