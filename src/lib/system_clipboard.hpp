// The system clipboard as the core sees it. The desktop implementation carries every call to the main thread
// and waits for it there; the caller holds no lock while it waits.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lib/png.hpp"

namespace kestrova {

// The most pixels a clipboard image may have (about 40 megapixels, a 8K × 5K screenshot): a larger one is
// refused from its header, before anything is decoded or allocated for it.
inline constexpr std::uint64_t kMaxClipboardImagePixels = 40'000'000;

// A text on the clipboard: all of it, or its beginning when it was longer than the reader asked for.
struct ClipboardText {
  std::string text;
  std::uint64_t size = 0;  // of the whole copy: more than text.size() when only its beginning was read
};

class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;

  // Changes with every change of the clipboard's contents. A successful write of ours has changed it by the
  // time the write returns, so the number read right after it is the one that write produced.
  virtual std::uint32_t sequence_number() = 0;
  // Returns once the sequence number differs from `seen` (at once when it already does). Another owner's
  // change wakes a waiter at once; a write of ours through this interface changes the number without waking
  // one, since its writer marks it as its own only once the write has returned.
  virtual void wait_for_change(std::uint32_t seen) = 0;

  // Whether the owner marks what it offers as a secret (a password manager's `x-kde-passwordManagerHint`
  // target holding "secret"): such a copy is never kept.
  virtual bool marked_secret() = 0;

  // The clipboard as Unicode text, or nothing (no text on it, or it could not be read). A longer text may
  // come back as its first `max_bytes` bytes or a little more, its whole size beside it.
  virtual std::optional<ClipboardText> read_text(std::size_t max_bytes) = 0;
  // The clipboard as an image, or nothing (also for one of more than kMaxClipboardImagePixels). The pixel bytes
  // may be more than width × height × 4.
  virtual std::optional<RgbaImage> read_image() = 0;

  // Replace the clipboard's contents; the failure text is the clipboard facility's.
  virtual std::expected<void, std::string> write_text(const std::string& text) = 0;
  // The same, marked as a secret (the password managers' hint), so that clipboard histories, ours included,
  // never keep it.
  virtual std::expected<void, std::string> write_secret_text(const std::string& text) = 0;
  // A text drawn from markup: `text` as it is drawn, for every text target, and `html` beside it as
  // "text/html", for programs that keep the formatting.
  virtual std::expected<void, std::string> write_rich_text(const std::string& text, const std::string& html) = 0;
  // `png` holds the same pixels as PNG, handed as they are to programs that ask for PNG.
  virtual std::expected<void, std::string> write_image(const RgbaImage& image, std::vector<std::uint8_t> png) = 0;
};

}  // namespace kestrova
