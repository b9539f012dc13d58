// Where a window of ours stands: full-screen on its monitor (or, under a window manager that drops the above
// state of a full-screen window, the monitor's place and size kept above), parked when hidden so that its page
// stays drawn, and its visual, with alpha only while a compositor runs. One per window, made with it; main
// thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "lib/app_context.hpp"

namespace kestrova::platform {

// A transparent window gets the visual with alpha only while a compositor runs. Without one the alpha is
// never seen, and the X server would map such a window only once its page has painted it.
GdkVisual* visual_for(GdkScreen* screen, bool transparent);

class WindowPlacement {
 public:
  // What the user sees of the window, beyond whether GTK has it shown.
  enum class Showing {
    settled,        // hidden, or shown with nothing under way
    coming_up,      // shown from hidden and not given the focus yet: the keys typed meanwhile are handed over
    parked,         // hidden but mapped, with nothing of it on screen (see park)
    drawing_ahead,  // parked at start until its page has drawn once
  };
  // How it covers its monitor.
  enum class Cover {
    window,          // as a plain window
    full_screen,     // borderless full-screen, asked again before each show
    asked_again,     // full-screen, not kept above at the first look: kept above is asked once more
    kept_above,      // full-screen, and the window manager keeps it above
    above_instead,   // the window manager drops the above state of a full-screen window (xfwm4): it covers its
                     // monitor as a plain window kept above instead
  };

  // `spec`: the window's description, whose focus and above rules come back after a park; `tell_shown`: the
  // page hears whether the user sees the window.
  WindowPlacement(GtkWindow* window, const WindowSpec& spec, std::function<void(bool shown)> tell_shown);
  ~WindowPlacement();
  WindowPlacement(const WindowPlacement&) = delete;
  WindowPlacement& operator=(const WindowPlacement&) = delete;

  const WindowSpec& spec() const { return spec_; }
  // Shown and not parked, or shown and waiting for its page's first drawing.
  bool shown() const;
  // Whether the focus it is given now comes before the user saw it: shown from hidden, or not mapped yet.
  bool awaits_focus() const { return !mapped_ || showing_ == Showing::coming_up || show_waiting_; }
  // A full-screen window shown before its page has drawn once waits for that drawing (draw_ahead, then
  // drawn_ahead) before anything of it is on screen: an empty window would cover the screen in black.
  bool show_waiting() const { return show_waiting_; }

  void show();
  // A full-screen window that was shown is parked, any other hidden.
  void hide();
  void focus_given();
  void make_full_screen();
  // A full-screen window never shown is parked until its page has drawn once.
  bool may_draw_ahead() const;
  void draw_ahead();
  // The drawing ahead ended; false when it was over already. A show that waited for it happens now.
  bool drawn_ahead();
  // The visual is fixed when the X window is made: a transparent window that has the other one is made again,
  // once it is hidden (a shown window keeps its visual until its next hide).
  void refresh_visual();

 private:
  bool parked() const { return showing_ == Showing::parked || showing_ == Showing::drawing_ahead; }
  bool full_screen() const { return cover_ != Cover::window; }
  void park();
  void unpark();
  void check_above_soon();
  void keep_above_instead_of_full_screen();
  void hold_paint();
  void release_paint();
  void arm_upload_idle();
  static gboolean on_map_change(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_visibility(GtkWidget* widget, GdkEventVisibility* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_above_check(gpointer self);
  static gboolean on_paint_wait_over(gpointer self);
  static gboolean on_drawn(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean on_upload_idle(gpointer self);

  // Gives a window whose updates are frozen its updates back as it goes.
  struct ThawUpdates {
    void operator()(GdkWindow* window) const;
  };

  GtkWindow* window_;  // owned by the application; null once destroyed
  const WindowSpec& spec_;
  std::function<void(bool)> tell_shown_;
  Showing showing_ = Showing::settled;
  Cover cover_ = Cover::window;
  // Mapped by the X server (GTK counts a window mapped as soon as it asked the window manager).
  bool mapped_ = false;
  // Its page has drawn once (drawn ahead of the first show).
  bool drawn_once_ = false;
  bool show_waiting_ = false;
  // Parked by its opacity rather than its shape (see park).
  bool by_opacity_ = false;
  // The X server's last word: nothing of the window can be seen (its shape empty, or other windows over it).
  bool fully_obscured_ = false;
  // Its paint held, shown until the X server shows it or hidden until the hide is on screen (see park and
  // unpark), for at most kPaintWaitMs.
  std::unique_ptr<GdkWindow, ThawUpdates> paint_held_;
  guint paint_wait_ = 0;
  // Runs once the parked window has drawn nothing for kUploadIdleMs (see on_upload_idle).
  guint upload_idle_ = 0;
};

}  // namespace kestrova::platform
