#include "platform/gtk_clipboard.hpp"

#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/main_thread.hpp"

namespace kestrova::platform {

namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

struct TargetListUnref {
  void operator()(GtkTargetList* l) const { gtk_target_list_unref(l); }
};
using TargetListPtr = std::unique_ptr<GtkTargetList, TargetListUnref>;

// The raw bytes of one image target, as another program serves them.
struct ImageBytes {
  std::string target;
  std::vector<std::uint8_t> bytes;
};

// The image target to ask for: PNG when offered (it loses nothing), else any format GdkPixbuf reads.
GdkAtom image_target(GdkAtom* atoms, gint count) {
  const GdkAtom png = gdk_atom_intern_static_string("image/png");
  for (gint i = 0; i < count; ++i)
    if (atoms[i] == png) return png;
  for (gint i = 0; i < count; ++i)
    if (gtk_targets_include_image(&atoms[i], 1, FALSE)) return atoms[i];
  return GDK_NONE;
}

void on_image_contents(GtkClipboard*, GtkSelectionData* data, gpointer p) {
  auto* done = static_cast<std::promise<std::optional<ImageBytes>>*>(p);
  const gint length = gtk_selection_data_get_length(data);
  if (length <= 0) {
    done->set_value(std::nullopt);
    return;
  }
  const guchar* raw = gtk_selection_data_get_data(data);
  GCharPtr name(gdk_atom_name(gtk_selection_data_get_target(data)));
  done->set_value(ImageBytes{name ? name.get() : "", std::vector<std::uint8_t>(raw, raw + length)});
}

void on_targets(GtkClipboard* c, GdkAtom* atoms, gint count, gpointer p) {
  GdkAtom target = atoms != nullptr ? image_target(atoms, count) : GDK_NONE;
  if (target == GDK_NONE) {
    static_cast<std::promise<std::optional<ImageBytes>>*>(p)->set_value(std::nullopt);
    return;
  }
  gtk_clipboard_request_contents(c, target, on_image_contents, p);
}

void serve_text(GtkClipboard*, GtkSelectionData* data, guint, gpointer text) {
  const auto* s = static_cast<const std::string*>(text);
  gtk_selection_data_set_text(data, s->data(), static_cast<gint>(s->size()));
}
void drop_text(GtkClipboard*, gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); }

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
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader(target.find('/') != std::string::npos
                                         ? gdk_pixbuf_loader_new_with_mime_type(target.c_str(), &error)
                                         : gdk_pixbuf_loader_new());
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

bool GtkSystemClipboard::marked_secret() {
  std::promise<bool> done;
  auto answer = done.get_future();
  post_to_main([&done] {
    gtk_clipboard_request_targets(
        clipboard(),
        [](GtkClipboard* c, GdkAtom* atoms, gint count, gpointer p) {
          const GdkAtom hint = gdk_atom_intern_static_string("x-kde-passwordManagerHint");
          bool offered = false;
          for (gint i = 0; atoms != nullptr && i < count; ++i) offered = offered || atoms[i] == hint;
          if (!offered) {
            static_cast<std::promise<bool>*>(p)->set_value(false);
            return;
          }
          gtk_clipboard_request_contents(
              c, hint,
              [](GtkClipboard*, GtkSelectionData* data, gpointer q) {
                const gint length = gtk_selection_data_get_length(data);
                const auto* raw = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
                const std::string_view value = length > 0 && raw != nullptr
                                                   ? std::string_view(raw, static_cast<std::size_t>(length))
                                                   : std::string_view();
                static_cast<std::promise<bool>*>(q)->set_value(value == "secret");
              },
              p);
        },
        &done);
  });
  return answer.get();
}

std::optional<std::string> GtkSystemClipboard::read_text() {
  std::promise<std::optional<std::string>> done;
  auto answer = done.get_future();
  post_to_main([&done] {
    gtk_clipboard_request_text(
        clipboard(),
        [](GtkClipboard*, const gchar* text, gpointer p) {
          auto* d = static_cast<std::promise<std::optional<std::string>>*>(p);
          d->set_value(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
        },
        &done);
  });
  return answer.get();
}

std::optional<RgbaImage> GtkSystemClipboard::read_image() {
  std::promise<std::optional<ImageBytes>> done;
  auto answer = done.get_future();
  post_to_main([&done] { gtk_clipboard_request_targets(clipboard(), on_targets, &done); });
  std::optional<ImageBytes> bytes = answer.get();
  if (!bytes) return std::nullopt;
  auto image = decode_clipboard_image(bytes->target, bytes->bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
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
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("text too large for the clipboard"));
  bool owned = false;
  run_on_main([&] {
    TargetListPtr targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_text_targets(targets.get(), 0);
    auto held = std::make_unique<std::string>(text);
    owned = own(targets.get(), serve_text, drop_text, held.get());
    if (owned) static_cast<void>(held.release());  // GTK hands it to drop_text when the selection goes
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
