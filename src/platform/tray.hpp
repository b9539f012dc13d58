// The tray icon: a GtkStatusIcon (XEmbed system tray) with a tooltip, the press and the release of each
// mouse button reported separately, and a menu that the right button opens. Main thread only.
//
// The left button's press shows the overlay, and keys typed in the same instant would reach the window the
// user was in before the show takes the keyboard: the X server holds the keys typed from the left press on
// (a passive grab of that button on the icon, its keyboard frozen) until the press has been handled, then
// gives them on, in order, to whoever has the keyboard by then (the overlay after a show, the window in front
// otherwise). The button's release ends the hold in the server in any case.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "lib/app_context.hpp"
#include "lib/desktop.hpp"

namespace kestrova::platform {

class Tray {
 public:
  // The icon is the application's window icon. Not in the tray until shown. `menu_opening` hears each opening
  // of the menu, once it is drawn.
  static std::expected<std::unique_ptr<Tray>, std::string> create(TraySpec spec, const Icon& icon,
                                                                  std::function<void()> menu_opening = {});
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Puts the icon in the tray, or takes it out.
  void show();
  void hide();
  // Whether a system tray shows the icon (a desktop without one never embeds it).
  bool embedded() const;
  // A desktop without a system tray (GNOME, a bare window manager) never shows the icon: `text` goes to
  // standard error once, `seconds` from now, when no tray has taken it up by then.
  void say_if_not_embedded_after(guint seconds, std::string text);

 private:
  explicit Tray(TraySpec spec) : spec_(std::move(spec)) {}

  static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer self);
  static void on_item(GtkMenuItem* item, gpointer self);
  static gboolean on_wait_over(gpointer self);
  static void on_embedded(GObject* icon, GParamSpec* spec, gpointer self);
  // Puts the left button's grab on the icon's window once it is in a tray.
  void hold_keys_at_press();
  // Gives on the keys held since the left press.
  static void give_held_keys(GdkEventButton* press);

  TraySpec spec_;
  std::function<void()> menu_opening_;
  GtkWidget* menu_ = nullptr;   // owned here (a floating reference sunk at creation)
  GtkStatusIcon* icon_ = nullptr;
  std::string not_embedded_text_;
  unsigned long grab_window_ = 0;  // the icon's X window that holds the grab
};

// A pixbuf copy of the window icon, or null when it is empty or malformed.
GdkPixbuf* icon_pixbuf(const Icon& icon);

}  // namespace kestrova::platform
