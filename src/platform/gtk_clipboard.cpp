#include "platform/gtk_clipboard.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "platform/gobject_ptr.hpp"
#include "platform/main_thread.hpp"

namespace kestrova::platform {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

struct TargetListUnref {
  void operator()(GtkTargetList* l) const { gtk_target_list_unref(l); }
};
using TargetListPtr = std::unique_ptr<GtkTargetList, TargetListUnref>;

// An owner has this long to answer each request: one that never does costs no more, and the next copy is
// read from its own owner.
constexpr std::chrono::milliseconds kOwnerPatience{1500};
// Only these are taken: a format such as SVG could cost any amount of work to draw.
constexpr std::array<std::string_view, 2> kImageTargets{"image/png", "image/jpeg"};
// The largest image transfer read: a 40-megapixel PNG or JPEG fits well within it.
constexpr std::size_t kMaxImageTransfer = std::size_t{256} << 20;

bool offers(const std::vector<std::string>& targets, std::string_view name) {
  return std::ranges::find(targets, name) != targets.end();
}

void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
  const auto* s = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(data, s->data(), static_cast<gint>(s->size()));
}
// A secret offers the hint beside its text; whoever asks for the hint learns it is a secret, nothing more.
enum TextTarget : guint { kTextTarget = 0, kSecretHintTarget = 1 };
constexpr std::string_view kSecretHint = "x-kde-passwordManagerHint";
void serve_secret_text(GtkClipboard* c, GtkSelectionData* data, guint info, gpointer text) {
  if (info != kSecretHintTarget) return serve_text(c, data, info, text);
  static constexpr std::string_view secret = "secret";
  gtk_selection_data_set(data, gdk_atom_intern_static_string(kSecretHint.data()), 8,
                         reinterpret_cast<const guchar*>(secret.data()), static_cast<gint>(secret.size()));
}
void drop_text(GtkClipboard*, gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); }
// A secret is wiped, not only freed, when the clipboard goes to another owner: freed memory keeps its bytes.
void drop_secret_text(GtkClipboard* c, gpointer text) {
  auto* s = static_cast<std::string*>(text);
  sodium_memzero(s->data(), s->size());
  drop_text(c, text);
}

// A text drawn from markup: the text as drawn for the text targets, the HTML of the same drawing for
// "text/html".
struct RichText {
  std::string text;
  std::string html;
};
enum RichTarget : guint { kRichTextTarget = 0, kHtmlTarget = 1 };
void serve_rich_text(GtkClipboard* c, GtkSelectionData* data, guint info, gpointer held) {
  const auto* rich = static_cast<const RichText*>(held);
  if (info != kHtmlTarget) return serve_text(c, data, info, const_cast<std::string*>(&rich->text));
  gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                         reinterpret_cast<const guchar*>(rich->html.data()), static_cast<gint>(rich->html.size()));
}
void drop_rich_text(GtkClipboard*, gpointer held) { std::unique_ptr<RichText>(static_cast<RichText*>(held)); }

// A restored image: its PNG as it was captured, and the pixels for every other image format.
struct HeldImage {
  GObjectPtr<GdkPixbuf> pixbuf;
  std::vector<std::uint8_t> png;
};
enum ImageTarget : guint { kPngTarget = 1, kOtherImageTarget = 2 };

void serve_image(GtkClipboard*, GtkSelectionData* data, guint info, gpointer held) {
  const auto* image = static_cast<const HeldImage*>(held);
  // PNG goes out without encoding again: a large image would otherwise hold the main thread at every paste.
  if (info == kPngTarget)
    gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, image->png.data(),
                           static_cast<gint>(image->png.size()));
  else
    gtk_selection_data_set_pixbuf(data, image->pixbuf.get());
}
void drop_image(GtkClipboard*, gpointer held) { std::unique_ptr<HeldImage>(static_cast<HeldImage*>(held)); }

}  // namespace

// Runs off the main thread: a large screenshot must not hold up the windows.
std::expected<RgbaImage, std::string> decode_clipboard_image(const std::string& target,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::uint64_t max_pixels) {
  if (std::ranges::find(kImageTargets, target) == kImageTargets.end())
    return std::unexpected("not a format taken from the clipboard: " + target);
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_mime_type(target.c_str(), &error));
  g_clear_error(&error);
  if (!loader) return std::unexpected(std::string("no decoder for ") + target);
  // The loader names the size once it has read the header, before it allocates the pixels; a size of 0 × 0
  // tells it to allocate nothing and stop.
  struct SizeCheck {
    std::uint64_t max_pixels;
    bool too_large = false;
  } check{max_pixels};
  g_signal_connect(loader.get(), "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* l, gint width, gint height, gpointer p) {
                     auto* c = static_cast<SizeCheck*>(p);
                     if (width > 0 && height > 0 &&
                         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= c->max_pixels)
                       return;
                     c->too_large = true;
                     gdk_pixbuf_loader_set_size(l, 0, 0);
                   }),
                   &check);
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  g_clear_error(&error);
  if (check.too_large) return std::unexpected(std::string("image too large"));
  if (!written || !closed) return std::unexpected(std::string("image decoding failed"));
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (loaded == nullptr || gdk_pixbuf_get_bits_per_sample(loaded) != 8)
    return std::unexpected(std::string("image decoding failed"));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_get_has_alpha(loaded) ? GDK_PIXBUF(g_object_ref(loaded))
                                                                 : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
    return std::unexpected(std::string("image decoding failed"));

  RgbaImage out;
  out.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf.get()));
  out.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf.get()));
  const std::size_t row = std::size_t{out.width} * 4;
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  out.pixels.resize(row * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) std::memcpy(out.pixels.data() + y * row, pixels + y * stride, row);
  return out;
}

void GtkSystemClipboard::attach() {
  g_signal_connect(clipboard(), "owner-change", G_CALLBACK(on_owner_change), this);
}

void GtkSystemClipboard::on_owner_change(GtkClipboard*, GdkEvent* event, gpointer p) {
  auto* self = static_cast<GtkSystemClipboard*>(p);
  // Our own writes were counted when they succeeded; their notices arrive in order, before any later
  // owner's, and name a window of this process (GTK's clipboard window, never a foreign one).
  GdkWindow* owner = event->owner_change.owner;
  const bool ours = owner != nullptr && gdk_window_get_window_type(owner) != GDK_WINDOW_FOREIGN;
  if (ours && self->own_changes_pending_ > 0) {
    --self->own_changes_pending_;
    return;
  }
  self->count_change();
}

void GtkSystemClipboard::count_change(bool wake) {
  {
    std::lock_guard lock(seq_mutex_);
    ++seq_;
  }
  if (wake) seq_changed_.notify_all();
}

std::uint32_t GtkSystemClipboard::sequence_number() {
  std::lock_guard lock(seq_mutex_);
  return seq_;
}

void GtkSystemClipboard::wait_for_change(std::uint32_t seen) {
  std::unique_lock lock(seq_mutex_);
  seq_changed_.wait(lock, [&] { return seq_ != seen; });
}

X11SelectionReader& GtkSystemClipboard::reader() {
  std::call_once(reader_made_, [this] { reader_ = std::make_unique<X11SelectionReader>(); });
  return *reader_;
}

bool GtkSystemClipboard::marked_secret() {
  if (!offers(reader().targets(kOwnerPatience), kSecretHint)) return false;
  auto hint = reader().read(kSecretHint, 64, kOwnerPatience);
  return hint && hint->bytes == "secret";
}

std::optional<ClipboardText> GtkSystemClipboard::read_text(std::size_t max_bytes) {
  // An owner may answer with another type than asked for (an image's bytes): only text counts.
  if (auto utf8 = reader().read("UTF8_STRING", max_bytes, kOwnerPatience); utf8 && utf8->type == "UTF8_STRING")
    return ClipboardText{std::move(utf8->bytes), utf8->size};
  // Older programs offer Latin-1 alone.
  auto latin1 = reader().read("STRING", max_bytes, kOwnerPatience);
  if (!latin1 || latin1->type != "STRING") return std::nullopt;
  gsize written = 0;
  GCharPtr text(g_convert(latin1->bytes.data(), static_cast<gssize>(latin1->bytes.size()), "UTF-8", "ISO-8859-1",
                          nullptr, &written, nullptr));
  if (!text) return std::nullopt;
  return ClipboardText{std::string(text.get(), written), latin1->size + (written - latin1->bytes.size())};
}

std::optional<RgbaImage> GtkSystemClipboard::read_image() {
  const std::vector<std::string> targets = reader().targets(kOwnerPatience);
  for (std::string_view target : kImageTargets) {
    if (!offers(targets, target)) continue;
    auto bytes = reader().read(target, kMaxImageTransfer, kOwnerPatience);
    if (!bytes || bytes->size > bytes->bytes.size()) return std::nullopt;
    auto image = decode_clipboard_image(std::string(target),
                                        std::span(reinterpret_cast<const std::uint8_t*>(bytes->bytes.data()),
                                                  bytes->bytes.size()));
    if (!image) return std::nullopt;
    return std::move(*image);
  }
  return std::nullopt;
}

bool GtkSystemClipboard::own(GtkTargetList* targets, GtkClipboardGetFunc get, GtkClipboardClearFunc clear,
                             gpointer data) {
  gint count = 0;
  GtkTargetEntry* table = gtk_target_table_new_from_list(targets, &count);
  const bool owned = gtk_clipboard_set_with_data(clipboard(), table, static_cast<guint>(count), get, clear, data);
  gtk_target_table_free(table, count);
  if (owned) {
    ++own_changes_pending_;
    // Counted, but the watcher is not woken for it: a restore marks its change as its own only once the
    // write has returned, and the watcher need not look at it. It sees the number when the next change of
    // another program's wakes it.
    count_change(false);
  }
  return owned;
}

std::expected<void, std::string> GtkSystemClipboard::write_text(const std::string& text) {
  return write_text_marked(text, false);
}

std::expected<void, std::string> GtkSystemClipboard::write_secret_text(const std::string& text) {
  return write_text_marked(text, true);
}

std::expected<void, std::string> GtkSystemClipboard::write_text_marked(const std::string& text, bool secret) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("text too large for the clipboard"));
  bool owned = false;
  run_on_main([&] {
    TargetListPtr targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_text_targets(targets.get(), kTextTarget);
    if (secret)
      gtk_target_list_add(targets.get(), gdk_atom_intern_static_string(kSecretHint.data()), 0, kSecretHintTarget);
    auto held = std::make_unique<std::string>(text);
    owned = secret ? own(targets.get(), serve_secret_text, drop_secret_text, held.get())
                   : own(targets.get(), serve_text, drop_text, held.get());
    if (owned)
      static_cast<void>(held.release());  // GTK hands it to the drop function when the selection goes
    else if (secret)
      sodium_memzero(held->data(), held->size());
  });
  if (!owned) return std::unexpected(std::string("the clipboard refused the text"));
  return {};
}

std::expected<void, std::string> GtkSystemClipboard::write_rich_text(const std::string& text, const std::string& html) {
  if (text.size() > static_cast<std::size_t>(INT_MAX) || html.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("text too large for the clipboard"));
  bool owned = false;
  run_on_main([&] {
    // HTML first: a program that takes either prefers the first target it knows.
    TargetListPtr targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add(targets.get(), gdk_atom_intern_static_string("text/html"), 0, kHtmlTarget);
    gtk_target_list_add_text_targets(targets.get(), kRichTextTarget);
    auto held = std::make_unique<RichText>(RichText{text, html});
    owned = own(targets.get(), serve_rich_text, drop_rich_text, held.get());
    if (owned) static_cast<void>(held.release());  // GTK hands it to drop_rich_text when the selection goes
  });
  if (!owned) return std::unexpected(std::string("the clipboard refused the text"));
  return {};
}

std::expected<void, std::string> GtkSystemClipboard::write_image(const RgbaImage& image, std::vector<std::uint8_t> png) {
  if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
      image.pixels.size() < std::uint64_t{image.width} * image.height * 4 || png.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(std::string("the clipboard refused the image: unusable size"));
  std::string failure;
  run_on_main([&] {
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    auto held = std::make_unique<HeldImage>(HeldImage{GObjectPtr<GdkPixbuf>(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h)), std::move(png)});
    if (!held->pixbuf) {
      failure = "the clipboard refused the image: out of memory";
      return;
    }
    const std::size_t row = std::size_t{image.width} * 4;
    const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(held->pixbuf.get()));
    guchar* pixels = gdk_pixbuf_get_pixels(held->pixbuf.get());
    for (int y = 0; y < h; ++y) std::memcpy(pixels + y * stride, image.pixels.data() + y * row, row);

    // PNG first, so a request for it finds this entry before the converted ones.
    TargetListPtr targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add(targets.get(), gdk_atom_intern_static_string("image/png"), 0, kPngTarget);
    gtk_target_list_add_image_targets(targets.get(), kOtherImageTarget, TRUE);
    if (own(targets.get(), serve_image, drop_image, held.get()))
      static_cast<void>(held.release());  // GTK hands it to drop_image when the selection goes
    else
      failure = "the clipboard refused the image";
  });
  if (!failure.empty()) return std::unexpected(failure);
  return {};
}

}  // namespace kestrova::platform
