// The clipboard history shown on the pages of the clipboard kind: its entries, the watcher that captures
// what the user copies anywhere, the limit that keeps it short, and the commands that read, restore and
// clear it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config.hpp"
#include "lib/guarded.hpp"
#include "lib/png.hpp"

namespace kestrova {

class AppHandle;
class SystemClipboard;

struct ClipboardItem {
  enum class Type { text, image };
  Type type = Type::text;
  std::string text;      // type text
  // Type text, between its read and the history: the whole copy's size when only its beginning was read.
  std::uint64_t copied_bytes = 0;
  std::string data_url;  // type image: "data:image/png;base64,..."
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

struct ClipboardHistory {
  // The sequence number of the program's own last write, taken once by the watcher as no change.
  std::optional<std::uint64_t> skip_seq;
  // Newest at the front.
  std::deque<ClipboardItem> history;
  // The sequence number the watcher saw last.
  std::uint64_t last_seq = 0;
};

struct ClipboardState {
  // Starting from the number of this moment, whatever is on the clipboard now is never captured.
  explicit ClipboardState(std::uint64_t current_seq) : value(ClipboardHistory{{}, {}, current_seq}) {}
  Guarded<ClipboardHistory> value;
};

// A PNG above this size is not captured.
inline constexpr std::size_t kMaxClipboardPngBytes = 5'000'000;
// A longer text is kept cut to its first this many bytes, with kClipboardCutMark and the copy's size after it.
inline constexpr std::size_t kMaxClipboardTextBytes = std::size_t{1} << 20;
inline constexpr std::string_view kClipboardCutMark = "\n[… cut: the history keeps the first 1 MiB of a copy of ";
// The texts and images of the whole history stay within this many bytes, whatever its number of entries:
// the oldest go first, the newest is always kept.
inline constexpr std::size_t kMaxClipboardHistoryBytes = std::size_t{64} << 20;

// What the first page of the clipboard kind asks of the capture.
struct ClipboardCapture {
  bool include_text = true;
  bool include_images = true;
  std::uint64_t limit = 1;  // the history's size, at least 1
};

// The first page whose kind is exactly "clipboard", or nullptr.
const Page* clipboard_page(const AppConfig& config);

// Nothing when the configuration has no clipboard page.
std::optional<ClipboardCapture> clipboard_capture(const AppConfig& config);

// Puts `item` at the front, unless it equals the newest entry, a text cut to kMaxClipboardTextBytes; drops the
// oldest beyond `limit` entries or kMaxClipboardHistoryBytes. True when the history changed. The caller holds
// the lock.
bool push_clipboard_item(ClipboardHistory& history, ClipboardItem item, std::uint64_t limit);

// Fits the history to the configuration about to be stored: its clipboard page's limit, or empty without
// one. Sends "clipboard-changed" when an entry went.
void trim_clipboard_history(const AppConfig& config, ClipboardState& clipboard_state, AppHandle& app);

// The image as a history entry: the first width × height × 4 bytes encoded as PNG, nothing when the image is
// empty, short of bytes, or its PNG is longer than `max_png_bytes`.
std::optional<ClipboardItem> image_item(const RgbaImage& image, std::size_t max_png_bytes = kMaxClipboardPngBytes);

// The clipboard as a history entry: text first when wanted, else an image when wanted. Takes no lock.
std::optional<ClipboardItem> read_clipboard_item(SystemClipboard& clipboard, bool want_text, bool want_image);

// One look at the clipboard: a change since the last look is captured when a clipboard page wants it.
// Gives the sequence number it saw.
std::uint32_t poll_clipboard(AppHandle& app);

// The same, for the watcher: an ordinary failure (memory for a huge copy, say) loses only the change it was
// looking at and is reported on the error output; a broken invariant goes on to end the watcher.
std::uint32_t poll_clipboard_safely(AppHandle& app);

// The watcher thread's body, for as long as the program runs: a poll at the start and at every change the
// clipboard reports, at once; it sleeps in between. It returns only when a broken invariant (an unusable or
// missing state) ends capturing for the rest of the run.
void watch_clipboard(AppHandle& app);

// ---- commands ----

// The most of a text entry the pages are sent: a cell shows only its beginning, and a restore works by index,
// so it still puts back the whole text. A copy of many megabytes then costs the pages nothing.
inline constexpr std::size_t kMaxShownTextBytes = 4096;

// A copy of the history, newest first; each text cut to its first `max_text_bytes` bytes (at a character's
// start, so the cut text stays valid UTF-8).
std::vector<ClipboardItem> get_clipboard_history(ClipboardState& clipboard_state,
                                                 std::size_t max_text_bytes = SIZE_MAX);

// Puts the entry at `index` back on the system clipboard, so that the watcher does not capture it again.
std::expected<void, std::string> restore_clipboard_item(std::uint64_t index, ClipboardState& clipboard_state,
                                                        SystemClipboard& clipboard);

// Replaces the system clipboard's contents with the entry.
std::expected<void, std::string> write_clipboard_item(const ClipboardItem& item, SystemClipboard& clipboard);

// Empties the history and sends "clipboard-changed", every time.
void clear_clipboard_history(ClipboardState& clipboard_state, AppHandle& app);

// The entries as the windows receive them: a compact JSON array of {"type":"text","text":...} and
// {"type":"image","data_url":...,"width":...,"height":...}.
std::string to_compact_json(const std::vector<ClipboardItem>& items);

}  // namespace kestrova
