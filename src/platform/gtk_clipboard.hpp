// The CLIPBOARD selection through GTK. Every GTK call runs on the main thread; the calling thread waits for
// the answer holding nothing. The sequence number counts the selection's owner changes, the program's own
// writes included, each counted once at the moment the write succeeds.
#pragma once

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <span>

#include "lib/system_clipboard.hpp"

namespace kestrova::platform {

// Decodes an image as another program serves it (`target` names its format, such as "image/png"): refused
// from its header when it has more than `max_pixels`, so a hostile header asks for nothing. The failure text
// reaches no user; it tells the two refusals apart.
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
  std::optional<std::string> read_text() override;
  std::optional<RgbaImage> read_image() override;
  std::expected<void, std::string> write_text(const std::string& text) override;
  std::expected<void, std::string> write_image(const RgbaImage& image, std::vector<std::uint8_t> png) override;

 private:
  static void on_owner_change(GtkClipboard*, GdkEvent* event, gpointer self);
  // Takes the selection with `data` behind `targets`; true when the selection is ours.
  bool own(GtkTargetList* targets, GtkClipboardGetFunc get, GtkClipboardClearFunc clear, gpointer data);

  void count_change(bool wake = true);

  std::mutex seq_mutex_;
  std::condition_variable seq_changed_;
  std::uint32_t seq_ = 0;  // under seq_mutex_
  // Writes of ours whose owner-change notice has not arrived yet (main thread only).
  int own_changes_pending_ = 0;
};

}  // namespace kestrova::platform
