#define G_LOG_DOMAIN "kestrova"
#include "platform/tray.hpp"

#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstring>
#include <string>

// GtkStatusIcon is the XEmbed tray of GTK 3; it is deprecated in favour of nothing that X11 trays speak.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace kestrova::platform {

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height);
  if (pixbuf == nullptr) return nullptr;
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int row = 0; row < icon.height; ++row)
    std::memcpy(pixels + static_cast<std::ptrdiff_t>(row) * stride,
                icon.rgba.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(icon.width) * 4,
                static_cast<std::size_t>(icon.width) * 4);
  return pixbuf;
}

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(TraySpec spec, const Icon& icon,
                                                               std::function<void()> menu_opening) {
  std::unique_ptr<Tray> tray(new Tray(std::move(spec)));
  tray->menu_opening_ = std::move(menu_opening);

  tray->menu_ = gtk_menu_new();
  if (tray->menu_ == nullptr) return std::unexpected(std::string("cannot create the tray menu"));
  g_object_ref_sink(tray->menu_);
  for (const TrayMenuItem& item : tray->spec_.menu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    if (widget == nullptr) return std::unexpected("cannot create the tray menu item " + item.label);
    g_object_set_data_full(G_OBJECT(widget), "kestrova-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item), tray.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), widget);
    gtk_widget_show(widget);
  }

  GdkPixbuf* pixbuf = icon_pixbuf(icon);
  if (pixbuf == nullptr) return std::unexpected(std::string("cannot create the tray icon: no window icon"));
  tray->icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  if (tray->icon_ == nullptr) return std::unexpected(std::string("cannot create the tray icon"));
  gtk_status_icon_set_tooltip_text(tray->icon_, tray->spec_.tooltip.c_str());
  g_signal_connect(tray->icon_, "button-press-event", G_CALLBACK(on_button), tray.get());
  g_signal_connect(tray->icon_, "button-release-event", G_CALLBACK(on_button), tray.get());
  g_signal_connect(tray->icon_, "popup-menu", G_CALLBACK(on_popup_menu), tray.get());
  g_signal_connect(tray->icon_, "notify::embedded", G_CALLBACK(on_embedded), tray.get());
  // Left visible as made: hidden at once and shown again, the icon asked to dock while hidden, and a tray that
  // maps it anyway left GDK a map it had not asked for (a Gdk-CRITICAL from gdk_window_thaw_toplevel_updates).
  // Nothing runs on the main loop before the start-up is done, so the icon still shows only after it.
  return tray;
}

Tray::~Tray() {
  while (g_source_remove_by_user_data(this)) {
  }
  if (icon_ != nullptr) {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void Tray::show() {
  if (icon_ != nullptr) gtk_status_icon_set_visible(icon_, TRUE);
}

void Tray::hide() {
  if (icon_ != nullptr) gtk_status_icon_set_visible(icon_, FALSE);
}

bool Tray::embedded() const { return icon_ != nullptr && gtk_status_icon_is_embedded(icon_) != FALSE; }

void Tray::say_if_not_embedded_after(guint seconds, std::string text) {
  not_embedded_text_ = std::move(text);
  g_timeout_add_seconds(seconds, on_wait_over, this);
}

gboolean Tray::on_wait_over(gpointer p) {
  auto* self = static_cast<Tray*>(p);
  if (!self->embedded()) {
    std::fputs(self->not_embedded_text_.c_str(), stderr);
    std::fflush(stderr);
  }
  return G_SOURCE_REMOVE;
}

void Tray::on_embedded(GObject*, GParamSpec*, gpointer p) {
  auto* self = static_cast<Tray*>(p);
  if (self->embedded()) self->hold_keys_at_press();
}

void Tray::hold_keys_at_press() {
  GdkDisplay* display = gdk_display_get_default();
  const unsigned long window = gtk_status_icon_get_x11_window_id(icon_);
  if (!GDK_IS_X11_DISPLAY(display) || window == 0 || window == grab_window_) return;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return;
  // As GDK reads the pointer (XInput 2): the icon hears the press and the release as without the grab.
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_ButtonPress);
  XISetMask(bits, XI_ButtonRelease);
  XISetMask(bits, XI_Motion);
  XIEventMask mask{gdk_x11_device_get_id(pointer), static_cast<int>(sizeof bits), bits};
  XIGrabModifiers any{static_cast<int>(XIAnyModifier), 0};
  gdk_x11_display_error_trap_push(display);
  const int failed = XIGrabButton(GDK_DISPLAY_XDISPLAY(display), mask.deviceid, 1, window, None, XIGrabModeAsync,
                                  XIGrabModeSync, False, &mask, 1, &any);
  if (gdk_x11_display_error_trap_pop(display) == 0 && failed == 0) {
    grab_window_ = window;
    g_debug("the tray icon's left press holds the keys");
  }
}

void Tray::give_held_keys(GdkEventButton* press) {
  GdkDisplay* display = gdk_display_get_default();
  if (!GDK_IS_X11_DISPLAY(display) || press->device == nullptr) return;
  gdk_x11_display_error_trap_push(display);
  XIAllowEvents(GDK_DISPLAY_XDISPLAY(display), gdk_x11_device_get_id(press->device), XIAsyncPairedDevice,
                CurrentTime);
  XFlush(GDK_DISPLAY_XDISPLAY(display));
  gdk_x11_display_error_trap_pop_ignored(display);
}

gboolean Tray::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer p) {
  auto* self = static_cast<Tray*>(p);
  TrayIconEvent e;
  e.kind = event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS ? TrayIconEventKind::double_click
                                                                                 : TrayIconEventKind::click;
  e.button = event->button == 1 ? MouseButton::left : event->button == 3 ? MouseButton::right : MouseButton::middle;
  e.down = event->type != GDK_BUTTON_RELEASE;
  if (event->button != 1 && event->button != 2 && event->button != 3) return FALSE;
  if (self->spec_.on_icon) self->spec_.on_icon(e);
  // The press is handled: a show has taken the keyboard by now, so the keys held since go to the overlay.
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) give_held_keys(event);
  // The status icon's own handling goes on: the right button's press opens the menu.
  return FALSE;
}

void Tray::on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer p) {
  auto* self = static_cast<Tray*>(p);
  // The menu belongs to the right button only.
  if (button != 3) return;
  gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
  // Below the drawing's priority: the menu is on screen first.
  if (self->menu_opening_)
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer q) -> gboolean {
          static_cast<Tray*>(q)->menu_opening_();
          return G_SOURCE_REMOVE;
        },
        self, nullptr);
}

void Tray::on_item(GtkMenuItem* item, gpointer p) {
  auto* self = static_cast<Tray*>(p);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kestrova-item-id"));
  if (id != nullptr && self->spec_.on_menu) self->spec_.on_menu(id);
}

}  // namespace kestrova::platform
