#include "lib/clipboard.hpp"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <exception>

#include "lib/app_handle.hpp"
#include "lib/base64.hpp"
#include "lib/json.hpp"
#include "lib/states.hpp"
#include "lib/system_clipboard.hpp"

namespace kestrova {

namespace {

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

void send_changed(AppHandle& app) { static_cast<void>(app.emit("clipboard-changed", "null")); }

ClipboardState& clipboard_state_of(AppHandle& app) {
  ClipboardState* s = app.states().clipboard.get();
  if (s == nullptr) throw BrokenInvariant("the clipboard state was never created");
  return *s;
}

ConfigState& config_state_of(AppHandle& app) {
  ConfigState* s = app.states().config.get();
  if (s == nullptr) throw BrokenInvariant("the configuration state was never created");
  return *s;
}

bool same_entry(const ClipboardItem& a, const ClipboardItem& b) {
  if (a.type != b.type) return false;
  return a.type == ClipboardItem::Type::text ? a.text == b.text : a.data_url == b.data_url;
}

// The start of the character at or before byte `end` of a valid UTF-8 text.
std::size_t character_start(std::string_view text, std::size_t end) {
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// A text as the history keeps it: whole up to its limit, else its beginning and a mark that says so.
void cut_long_text(ClipboardItem& item) {
  const std::uint64_t size = std::max<std::uint64_t>(std::exchange(item.copied_bytes, 0), item.text.size());
  if (item.type != ClipboardItem::Type::text || size <= kMaxClipboardTextBytes) return;
  const std::string copied = std::to_string(size);
  item.text.resize(character_start(item.text, std::min(kMaxClipboardTextBytes, item.text.size())));
  item.text.shrink_to_fit();
  item.text.append(kClipboardCutMark).append(copied).append(" bytes]");
}

std::size_t entry_bytes(const ClipboardItem& item) { return item.text.size() + item.data_url.size(); }

}  // namespace

const Page* clipboard_page(const AppConfig& config) {
  for (const Page& p : config.pages)
    if (p.kind && *p.kind == "clipboard") return &p;
  return nullptr;
}

std::optional<ClipboardCapture> clipboard_capture(const AppConfig& config) {
  const Page* page = clipboard_page(config);
  if (page == nullptr) return std::nullopt;
  ClipboardCapture capture;
  if (page->clipboard_config) {
    capture.include_text = page->clipboard_config->include_text;
    capture.include_images = page->clipboard_config->include_images;
  }
  capture.limit = page->cell_budget == 0 ? 1 : page->cell_budget;
  return capture;
}

bool push_clipboard_item(ClipboardHistory& history, ClipboardItem item, std::uint64_t limit) {
  // Only the newest entry counts as a duplicate: the same text copied again later is a new entry.
  cut_long_text(item);
  if (!history.history.empty() && same_entry(history.history.front(), item)) return false;
  history.history.push_front(std::move(item));
  while (history.history.size() > limit) history.history.pop_back();
  std::size_t bytes = 0;
  for (const ClipboardItem& entry : history.history) bytes += entry_bytes(entry);
  while (history.history.size() > 1 && bytes > kMaxClipboardHistoryBytes) {
    bytes -= entry_bytes(history.history.back());
    history.history.pop_back();
  }
  return true;
}

void trim_clipboard_history(const AppConfig& config, ClipboardState& clipboard_state, AppHandle& app) {
  const std::optional<ClipboardCapture> capture = clipboard_capture(config);
  const std::uint64_t limit = capture ? capture->limit : 0;
  const bool removed = clipboard_state.value.with([limit](ClipboardHistory& h) {
    const bool over = h.history.size() > limit;
    while (h.history.size() > limit) h.history.pop_back();
    return over;
  });
  if (removed) send_changed(app);
}

std::optional<ClipboardItem> image_item(const RgbaImage& image, std::size_t max_png_bytes) {
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  if (w == 0 || h == 0 || std::uint64_t{w} * h > kMaxClipboardImagePixels) return std::nullopt;
  // Two 32-bit factors and 4 cannot overflow 64 bits.
  const std::uint64_t needed = std::uint64_t{w} * h * 4;
  if (needed > image.pixels.size()) return std::nullopt;
  auto png = encode_png(w, h, std::span(image.pixels.data(), static_cast<std::size_t>(needed)));
  if (!png || png->size() > max_png_bytes) return std::nullopt;
  ClipboardItem item;
  item.type = ClipboardItem::Type::image;
  item.data_url = std::string(kPngDataUrlPrefix) + base64_encode(*png);
  item.width = w;
  item.height = h;
  return item;
}

std::optional<ClipboardItem> read_clipboard_item(SystemClipboard& clipboard, bool want_text, bool want_image) {
  if ((want_text || want_image) && clipboard.marked_secret()) return std::nullopt;
  if (want_text) {
    // A few bytes past the limit, so that the cut falls before a whole character.
    std::optional<ClipboardText> text = clipboard.read_text(kMaxClipboardTextBytes + 4);
    if (text && !text->text.empty()) {
      ClipboardItem item;
      item.text = std::move(text->text);
      item.copied_bytes = text->size;
      return item;
    }
  }
  if (!want_image) return std::nullopt;
  std::optional<RgbaImage> image = clipboard.read_image();
  if (!image) return std::nullopt;
  return image_item(*image);
}

std::uint32_t poll_clipboard(AppHandle& app) {
  ClipboardState& clipboard_state = clipboard_state_of(app);
  const std::uint32_t seq = app.clipboard().sequence_number();

  // The change counts as seen before anything else is decided: a change not captured now never is.
  const bool unchanged = clipboard_state.value.with([seq](ClipboardHistory& h) {
    bool same = seq == h.last_seq;
    h.last_seq = seq;
    if (h.skip_seq == seq) {
      h.skip_seq.reset();
      same = true;
    }
    return same;
  });
  if (unchanged) return seq;

  const std::optional<ClipboardCapture> capture =
      config_state_of(app).config.with([](const AppConfig& c) { return clipboard_capture(c); });
  if (!capture) return seq;

  std::optional<ClipboardItem> item = read_clipboard_item(app.clipboard(), capture->include_text, capture->include_images);
  if (!item) return seq;

  const bool changed = clipboard_state.value.with([&](ClipboardHistory& h) {
    // A restore marks its number only once its write has returned. A look that came in between has read
    // the restored item, which is no copy: the mark, now in place, is taken as at any other look.
    if (h.skip_seq == seq) {
      h.skip_seq.reset();
      return false;
    }
    return push_clipboard_item(h, std::move(*item), capture->limit);
  });
  if (changed) send_changed(app);
  return seq;
}

std::uint32_t poll_clipboard_safely(AppHandle& app) {
  try {
    return poll_clipboard(app);
  } catch (const BrokenInvariant&) {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrova: a clipboard change was not captured: %s\n", e.what());
    // The change was counted as seen before anything could fail.
    return clipboard_state_of(app).value.with([](const ClipboardHistory& h) { return static_cast<std::uint32_t>(h.last_seq); });
  }
}

void watch_clipboard(AppHandle& app) {
  try {
    for (;;) {
      const std::uint32_t seen = poll_clipboard_safely(app);
      // The next look comes at once when the number moves on, also when it moved during this look, so
      // copies made in quick succession each land. In between the thread sleeps: every change the clipboard
      // reports (another program's, a copy our pages make) wakes it, and a restore needs no look.
      app.clipboard().wait_for_change(seen);
    }
  } catch (const std::exception& e) {
    // Only this thread ends: capturing stops, the rest of the program goes on.
    std::fprintf(stderr, "kestrova: clipboard watcher stopped: %s\n", e.what());
  }
}

std::vector<ClipboardItem> get_clipboard_history(ClipboardState& clipboard_state, std::size_t max_text_bytes) {
  return clipboard_state.value.with([max_text_bytes](const ClipboardHistory& h) {
    std::vector<ClipboardItem> out;
    out.reserve(h.history.size());
    for (const ClipboardItem& item : h.history) {
      if (item.type != ClipboardItem::Type::text || item.text.size() <= max_text_bytes) {
        out.push_back(item);
        continue;
      }
      // Only the beginning is copied; a cut never splits a character.
      ClipboardItem cut;
      cut.text = item.text.substr(0, character_start(item.text, max_text_bytes));
      out.push_back(std::move(cut));
    }
    return out;
  });
}

std::expected<void, std::string> restore_clipboard_item(std::uint64_t index, ClipboardState& clipboard_state,
                                                        SystemClipboard& clipboard) {
  std::optional<ClipboardItem> item = clipboard_state.value.with([index](const ClipboardHistory& h) {
    return index < h.history.size() ? std::optional(h.history[static_cast<std::size_t>(index)]) : std::nullopt;
  });
  if (!item) return std::unexpected(std::string("item no longer available"));

  auto written = write_clipboard_item(*item, clipboard);
  if (!written) return written;

  const std::uint64_t seq = clipboard.sequence_number();
  clipboard_state.value.with([seq](ClipboardHistory& h) { h.skip_seq = seq; });
  return {};
}

std::expected<void, std::string> write_clipboard_item(const ClipboardItem& item, SystemClipboard& clipboard) {
  if (item.type == ClipboardItem::Type::text) return clipboard.write_text(item.text);

  const std::size_t comma = item.data_url.find(',');
  if (comma == std::string::npos) return std::unexpected(std::string("malformed image data url"));
  const std::size_t end = item.data_url.find(',', comma + 1);
  const std::string_view payload =
      std::string_view(item.data_url).substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
  auto bytes = base64_decode(payload);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = decode_png(*bytes, kMaxClipboardImagePixels);
  if (!image) return std::unexpected(image.error());
  return clipboard.write_image(*image, std::move(*bytes));
}

void clear_clipboard_history(ClipboardState& clipboard_state, AppHandle& app) {
  clipboard_state.value.with([](ClipboardHistory& h) { h.history.clear(); });
  send_changed(app);
}

std::string to_compact_json(const std::vector<ClipboardItem>& items) {
  json::Writer w(false);
  w.begin_array();
  for (const ClipboardItem& item : items) {
    w.begin_object();
    w.key("type");
    if (item.type == ClipboardItem::Type::text) {
      w.string("text");
      w.key("text");
      w.string(item.text);
    } else {
      w.string("image");
      w.key("data_url");
      w.string(item.data_url);
      w.key("width");
      w.number(std::uint64_t{item.width});
      w.key("height");
      w.number(std::uint64_t{item.height});
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace kestrova
