// The CLIPBOARD selection: written through GTK, every GTK call on the main thread while the calling thread
// waits holding nothing; read over a connection of its own (x11_selection.hpp), with a deadline for the owner. The sequence number counts the selection's owner changes, the program's own
// writes included, each counted once at the moment the write succeeds.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdint>
#include <span>

#include "lib/system_clipboard.hpp"
#include "platform/x11_selection.hpp"

namespace kestrova::platform {

// Decodes an image as another program serves it (`target` names its format): PNG and JPEG only, whose cost
// follows their size (a drawing format such as SVG could cost any amount of work); refused from its header when
// it has more than `max_pixels`, so a hostile header asks for nothing. The failure text reaches no user; it
// tells the refusals apart.
std::expected<RgbaImage, std::string> decode_clipboard_image(const std::string& target,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::uint64_t max_pixels = kMaxClipboardImagePixels);

class GtkSystemClipboard final : public SystemClipboard {
 public:
  // Starts counting; on the main thread, once the display is open. What is on the clipboard now does not count.
  void attach();

  std::uint32_t sequence_number() override;
  void wait_for_change(std::uint32_t seen) override;
  // Not from the main thread: they wait for it.
  bool marked_secret() override;
  std::optional<ClipboardText> read_text(std::size_t max_bytes) override;
  std::optional<RgbaImage> read_image() override;
  std::expected<void, std::string> write_text(const std::string& text) override;
  std::expected<void, std::string> write_secret_text(const std::string& text) override;
  std::expected<void, std::string> write_rich_text(const std::string& text, const std::string& html) override;
  std::expected<void, std::string> write_image(const RgbaImage& image, std::vector<std::uint8_t> png) override;

 private:
  static void on_owner_change(GtkClipboard*, GdkEvent* event, gpointer self);
  // Takes the selection with `data` behind `targets`; true when the selection is ours.
  bool own(GtkTargetList* targets, GtkClipboardGetFunc get, GtkClipboardClearFunc clear, gpointer data);

  void count_change(bool wake = true);
  X11SelectionReader& reader();
  std::expected<void, std::string> write_text_marked(const std::string& text, bool secret);

  std::mutex seq_mutex_;
  std::condition_variable seq_changed_;
  std::uint32_t seq_ = 0;  // under seq_mutex_
  // Writes of ours whose owner-change notice has not arrived yet (main thread only).
  int own_changes_pending_ = 0;
  std::once_flag reader_made_;
  std::unique_ptr<X11SelectionReader> reader_;
};

}  // namespace kestrova::platform
