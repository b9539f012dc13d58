#define G_LOG_DOMAIN "kestrova"

#include "platform/window_placement.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include <cstdint>
#include <utility>

#include "platform/x11_focus.hpp"

namespace kestrova::platform {

namespace {

// Long enough for the window manager to have set the states a map asks for.
constexpr guint kAboveCheckMs = 300;
// The longest a window's paint is held at a show or a hide (see park and unpark): a window manager's answer,
// and a compositor's frame, take a few milliseconds.
constexpr guint kPaintWaitMs = 100;
// How long a hidden window (parked or not) draws nothing before the memory of its uploads is let go (see on_upload_idle). The
// next show then pays for a new pool, its pages written afresh by the program and read afresh by the X server:
// measured here, 2-6 ms at 1920 x 1080, within what a show may take, but 22-27 ms at 3840 x 2160, which would
// take a show past it. A frame that large keeps its pool through the pauses of a user at work.
constexpr guint kUploadIdleMs = 15'000;
constexpr guint kLargeUploadIdleMs = 600'000;
// The largest frame whose pool goes after kUploadIdleMs: 2560 x 1600.
constexpr long kCheapUploadBytes = 2560L * 1600 * 4;

// Gives a window the place and size that full-screen gives it on its monitor. A window mapped at another
// size and made full-screen only then lays its page out twice and draws it again, at every show.
void cover_monitor(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  gtk_window_move(window, area.x, area.y);
  gtk_window_set_default_size(window, area.width, area.height);
  gtk_window_resize(window, area.width, area.height);
}

// Set on the X window itself: GDK applies a shape of its own only when it thinks the window's visible area
// changed, and a shape given back and taken again soon after (a close right after a show) did not always
// reach the server through it. `bounding`: the drawn shape too, or only where clicks land.
void set_empty_shape(GtkWindow* window, bool empty, bool bounding = true) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  ::Window xid = GDK_WINDOW_XID(gdk_window);
  for (int kind : {ShapeBounding, ShapeInput}) {
    if (kind == ShapeBounding && !bounding) continue;
    if (empty) XShapeCombineRectangles(display, xid, kind, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    else XShapeCombineMask(display, xid, kind, 0, 0, None, ShapeSet);
  }
  XFlush(display);
}

// Under a compositor that hides a window by its opacity (see hides_by_opacity) a parked window keeps its whole
// shape and is drawn fully transparent: the compositor leaves it out of every frame, and a show only gives the
// opacity back. Nothing changes for the X server, so the window is not exposed and its last frame stays in the
// compositor's copy of it: shown, it composites that frame at once.
void set_invisible(GtkWindow* window, bool invisible) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window == nullptr) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
  if (invisible) {
    const unsigned long none = 0;
    XChangeProperty(display, GDK_WINDOW_XID(gdk_window), opacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&none), 1);
  } else {
    XDeleteProperty(display, GDK_WINDOW_XID(gdk_window), opacity);
  }
}

// The only call that paints a window's pending updates at once, rather than at the frame clock's next frame.
void paint_now(GdkWindow* window) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_process_updates(window, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

const char* window_manager_name(GtkWindow* window) {
  return gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(GTK_WIDGET(window)));
}

// Whether a parked window is made fully transparent rather than shaped away. mutter takes a shape of no
// rectangles set on a shown window for no shape at all: it keeps drawing the window's last frame over the
// desktop. And under a compositing window manager that puts our window in a frame of its own (xfwm4 with its
// compositor on), the frame is what is composited and our window's drawing lives in the frame's copy: taking
// our window's shape away exposes the frame there, whose background the X server paints over that drawing, so
// every show would first composite an empty window and only show the page once it is drawn again, a frame or
// two of the compositor later. Both honour the opacity; without a compositor (xfwm4's off) only the shape hides.
bool hides_by_opacity(GtkWindow* window) {
  const char* name = window_manager_name(window);
  if (name == nullptr) return false;
  if (g_ascii_strncasecmp(name, "mutter", 6) == 0 || g_ascii_strcasecmp(name, "GNOME Shell") == 0) return true;
  return g_ascii_strcasecmp(name, "xfwm4") == 0 && gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window)));
}

// xfwm4 drops the above state of a full-screen window: seen only 300 ms into a show, it would leave the first
// show under the panels, so it is known by name before then.
bool drops_above_of_full_screen(GtkWindow* window) {
  const char* name = window_manager_name(window);
  return name != nullptr && g_ascii_strcasecmp(name, "xfwm4") == 0;
}

}  // namespace

GdkVisual* visual_for(GdkScreen* screen, bool transparent) {
  GdkVisual* rgba = transparent && gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
  return rgba != nullptr ? rgba : gdk_screen_get_system_visual(screen);
}

WindowPlacement::WindowPlacement(GtkWindow* window, const WindowSpec& spec, std::function<void(bool)> tell_shown)
    : window_(window), spec_(spec), tell_shown_(std::move(tell_shown)) {
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_change), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_map_change), this);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect_after(window_, "draw", G_CALLBACK(on_drawn), this);
}

WindowPlacement::~WindowPlacement() {
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  while (g_source_remove_by_user_data(this)) {
  }
  paint_wait_ = 0;
  upload_idle_ = 0;
  paint_held_.reset();
}

void WindowPlacement::ThawUpdates::operator()(GdkWindow* window) const {
  gdk_window_thaw_updates(window);
  g_object_unref(window);
}

bool WindowPlacement::shown() const {
  return show_waiting_ || (gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE && !parked());
}

void WindowPlacement::show() {
  if (upload_idle_ != 0) g_source_remove(std::exchange(upload_idle_, 0));
  if (full_screen() && !drawn_once_) {
    // Nothing is mapped (or the window stays parked while drawing ahead) until the page has drawn once. The
    // page hears the show at once: the keys typed meanwhile are handed to it, and it must act on them.
    if (!std::exchange(show_waiting_, true)) {
      g_debug("window %s shown once its page has drawn", spec_.label.c_str());
      tell_shown_(true);
    }
    return;
  }
  if (parked()) {
    unpark();
    showing_ = Showing::coming_up;
    return;
  }
  const bool was_hidden = !gtk_widget_get_visible(GTK_WIDGET(window_));
  showing_ = was_hidden ? Showing::coming_up : Showing::settled;
  // Under openbox a full-screen request made while the window was hidden may not hold; ask again.
  if (full_screen()) {
    if (cover_ != Cover::above_instead && drops_above_of_full_screen(window_)) keep_above_instead_of_full_screen();
    cover_monitor(window_);
    if (cover_ != Cover::above_instead) gtk_window_fullscreen(window_);
  }
  gtk_widget_show(GTK_WIDGET(window_));
  if (was_hidden && full_screen()) tell_shown_(true);
}

void WindowPlacement::hide() {
  focus_given();
  // Hidden before it was ever seen: nothing was on screen, and the drawing ahead goes on.
  if (std::exchange(show_waiting_, false)) {
    tell_shown_(false);
    return;
  }
  // A window never shown yet is parked once its page has loaded.
  const bool visible = gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
  if (full_screen() && visible) {
    park();
  } else {
    gtk_widget_hide(GTK_WIDGET(window_));
    arm_upload_idle();
  }
  refresh_visual();
}

void WindowPlacement::focus_given() {
  if (showing_ == Showing::coming_up) showing_ = Showing::settled;
}

void WindowPlacement::make_full_screen() {
  if (cover_ == Cover::window) cover_ = Cover::full_screen;
  if (cover_ != Cover::above_instead && drops_above_of_full_screen(window_)) cover_ = Cover::above_instead;
  gtk_window_set_decorated(window_, FALSE);
  cover_monitor(window_);
  if (cover_ != Cover::above_instead) gtk_window_fullscreen(window_);
}

bool WindowPlacement::may_draw_ahead() const {
  return full_screen() && !parked() && !gtk_widget_get_visible(GTK_WIDGET(window_));
}

void WindowPlacement::draw_ahead() {
  park();
  showing_ = Showing::drawing_ahead;
}

bool WindowPlacement::drawn_ahead() {
  if (showing_ != Showing::drawing_ahead) return false;
  showing_ = Showing::parked;
  drawn_once_ = true;
  if (std::exchange(show_waiting_, false)) {
    g_debug("window %s shown, its page drawn", spec_.label.c_str());
    unpark();
    showing_ = Showing::coming_up;
  }
  return true;
}

void WindowPlacement::refresh_visual() {
  if (!spec_.transparent || window_ == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkVisual* wanted = visual_for(gtk_widget_get_screen(widget), true);
  if (gtk_widget_get_visual(widget) == wanted) return;
  if (gtk_widget_get_visible(widget) && !parked()) return;
  const Showing was = showing_;
  gtk_widget_hide(widget);
  gtk_widget_unrealize(widget);
  gtk_widget_set_visual(widget, wanted);
  gtk_widget_realize(widget);
  if (full_screen()) {
    cover_monitor(window_);
    gtk_window_fullscreen(window_);
  }
  if (was == Showing::parked || was == Showing::drawing_ahead) {
    showing_ = Showing::settled;
    park();
    showing_ = was;
  }
}

// A full-screen window is hidden by parking it: it stays mapped, with an empty shape (under mutter and xfwm4's
// compositor an empty input shape and no opacity): nothing of it on screen, clicks pass through, no focus, under
// the other windows. The engine then keeps its page drawn, so a show only gives back the shape and the focus and
// has nothing to paint; an unmapped page would lose its frame a little after its hide and be painted whole at the
// next show. The page is told, so that nothing in it ticks or moves while hidden.
void WindowPlacement::park() {
  if (parked()) return;
  showing_ = Showing::parked;
  g_debug("window %s hidden (kept drawn)", spec_.label.c_str());
  GtkWidget* widget = GTK_WIDGET(window_);
  const bool had_focus = gtk_window_is_active(window_) != FALSE;
  gtk_window_set_accept_focus(window_, FALSE);
  gtk_window_set_focus_on_map(window_, FALSE);
  release_paint();
  const bool was_shown = gtk_widget_get_visible(widget) != FALSE;
  // Given back the way it was taken, should the compositor come or go meanwhile (that makes the window anew).
  by_opacity_ = hides_by_opacity(window_);
  if (by_opacity_) set_invisible(window_, true);
  // GTK paints the whole window again as the focus leaves it. Hidden by its opacity, nothing of that paint is
  // seen, but the compositor takes the window's damage for a change and composites once more before the
  // screen shows what was under the window: held, the paint comes after the hide is on screen.
  if (by_opacity_ && was_shown) hold_paint();
  set_empty_shape(window_, true, !by_opacity_);
  if (spec_.always_on_top) gtk_window_set_keep_above(window_, FALSE);
  if (!gtk_widget_get_visible(widget)) {
    // Kept above from its first show on (unpark).
    if (cover_ != Cover::window && cover_ != Cover::above_instead && drops_above_of_full_screen(window_)) {
      cover_ = Cover::above_instead;
      gtk_window_unfullscreen(window_);
    }
    cover_monitor(window_);
    gtk_widget_show(widget);
  }
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (gdk_window != nullptr) {
    gdk_window_lower(gdk_window);
    // The keys typed next must not reach a page the user no longer sees; the core gives the focus back to the
    // window it came from right after.
    if (had_focus)
      XSetInputFocus(GDK_WINDOW_XDISPLAY(gdk_window), PointerRoot, RevertToPointerRoot, CurrentTime);
  }
  arm_upload_idle();
  // Parked to draw ahead of a show that waits for it, the page is being shown.
  if (!show_waiting_) tell_shown_(false);
}

// Gives a parked window back its focus rules, its place above the others and then its shape. The window
// manager hears the raise before the shape, and puts the shape on its frame only once it has restacked it: the
// window comes up above the windows that opened over it while parked, in one exposure, rather than first under
// them and painted again where they were once the raise arrives.
void WindowPlacement::unpark() {
  if (!parked()) return;
  showing_ = Showing::settled;
  g_debug("window %s shown again", spec_.label.c_str());
  release_paint();
  gtk_window_set_accept_focus(window_, spec_.focusable);
  gtk_window_set_focus_on_map(window_, spec_.focus);
  if (spec_.always_on_top) gtk_window_set_keep_above(window_, TRUE);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_))) gdk_window_raise(gdk_window);
  // Without a compositor the X server keeps nothing of a window that cannot be seen: a window shaped away is
  // painted whole once its shape is back and the window manager has shaped its frame too. GTK paints the
  // whole window at once when the focus comes, before that: a paint that reaches nothing, and that keeps the
  // X server (and so the window manager's answer) busy for a frame's time, 30-40 ms at 3840 x 2160. Held
  // until the X server says the window can be seen (on_visibility), the focus's paint and the exposure's are
  // one, on screen. A window a compositor draws is never fully obscured to the X server: nothing is held.
  if (by_opacity_) set_invisible(window_, false);
  else if (fully_obscured_) hold_paint();
  set_empty_shape(window_, false, !by_opacity_);
  check_above_soon();
  tell_shown_(true);
}

// Holds the window's paint for at most kPaintWaitMs: GTK's whole-window paints at a focus change that would
// reach nothing on screen (see park and unpark).
void WindowPlacement::hold_paint() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (paint_held_ || gdk_window == nullptr) return;
  gdk_window_freeze_updates(gdk_window);
  paint_held_.reset(GDK_WINDOW(g_object_ref(gdk_window)));
  paint_wait_ = g_timeout_add(kPaintWaitMs, on_paint_wait_over, this);
}

void WindowPlacement::release_paint() {
  if (paint_wait_ != 0) g_source_remove(std::exchange(paint_wait_, 0));
  paint_held_.reset();
}

gboolean WindowPlacement::on_paint_wait_over(gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  self->paint_wait_ = 0;
  if (!self->parked()) g_debug("window %s painted before the X server showed it", self->spec_.label.c_str());
  self->paint_held_.reset();
  return G_SOURCE_REMOVE;
}

void WindowPlacement::arm_upload_idle() {
  if (upload_idle_ != 0) g_source_remove(std::exchange(upload_idle_, 0));
  GdkWindow* gdk_window = window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
  if (gdk_window == nullptr) return;
  const long scale = gdk_window_get_scale_factor(gdk_window);
  const long bytes = 4L * gdk_window_get_width(gdk_window) * gdk_window_get_height(gdk_window) * scale * scale;
  const guint wait = bytes <= kCheapUploadBytes ? kUploadIdleMs : kLargeUploadIdleMs;
  upload_idle_ = g_timeout_add(wait, on_upload_idle, this);
}

gboolean WindowPlacement::on_drawn(GtkWidget*, cairo_t*, gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  if (!self->shown()) self->arm_upload_idle();
  return FALSE;
}

// cairo sends a large drawing to the X server through a shared-memory pool it keeps for the display (eight
// times the drawing's size rounded up to a power of two: 64 MB at 1920 x 1080), and ends a pool only when the
// last picture in it ends and the server is done with it. The last upload of a frame is still in flight as
// its picture ends, so the pool, with the pages of the frames written into it (one or two whole windows,
// shared with the X server), would stay as long as the program runs. Once the X server has taken every
// request, a small picture made in the pool and dropped ends it. The next show's upload makes a new one.
gboolean WindowPlacement::on_upload_idle(gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  self->upload_idle_ = 0;
  GdkWindow* gdk_window = self->window_ != nullptr ? gtk_widget_get_window(GTK_WIDGET(self->window_)) : nullptr;
  if (gdk_window == nullptr || self->shown()) return G_SOURCE_REMOVE;
  XSync(GDK_WINDOW_XDISPLAY(gdk_window), False);
  cairo_surface_destroy(gdk_window_create_similar_image_surface(gdk_window, CAIRO_FORMAT_ARGB32, 16, 16, 1));
  g_debug("window %s: upload memory let go", self->spec_.label.c_str());
  return G_SOURCE_REMOVE;
}

gboolean WindowPlacement::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  self->fully_obscured_ = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
  // Only a show's paint waits for this (a hide's waits for its time).
  if (self->fully_obscured_ || !self->paint_held_ || self->parked()) return FALSE;
  self->release_paint();
  // Painted now: the frame clock, which ran a frame for the focus's other changes meanwhile, would put the
  // paint off by up to a frame's interval.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(self->window_))) paint_now(gdk_window);
  return FALSE;
}

gboolean WindowPlacement::on_map_change(GtkWidget*, GdkEvent* event, gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  self->mapped_ = event->type == GDK_MAP;
  // Known again from the X server's next word once mapped.
  if (!self->mapped_) self->fully_obscured_ = false;
  if (self->mapped_ && !self->parked()) self->check_above_soon();
  return FALSE;
}

void WindowPlacement::on_destroy(GtkWidget*, gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  self->release_paint();
  if (self->upload_idle_ != 0) g_source_remove(std::exchange(self->upload_idle_, 0));
  self->window_ = nullptr;
  self->mapped_ = false;
}

// Full-screen but not above: under such a window manager (xfwm4, which drops the above state of a full-screen
// window and ignores a request for it) any window that opens covers the overlay. Asked again once; when that
// does not hold either, the window keeps the monitor's place and size, and the above state, without being
// full-screen.
void WindowPlacement::check_above_soon() {
  if (spec_.always_on_top && (cover_ == Cover::full_screen || cover_ == Cover::asked_again))
    g_timeout_add(kAboveCheckMs, on_above_check, this);
}

gboolean WindowPlacement::on_above_check(gpointer p) {
  auto* self = static_cast<WindowPlacement*>(p);
  // Only while shown: a parked window is not kept above on purpose.
  if (self->window_ == nullptr || !self->spec_.always_on_top ||
      (self->cover_ != Cover::full_screen && self->cover_ != Cover::asked_again) || !self->mapped_ ||
      self->parked())
    return G_SOURCE_REMOVE;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(self->window_));
  if (gdk_window == nullptr) return G_SOURCE_REMOVE;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  const std::uint64_t id = GDK_WINDOW_XID(gdk_window);
  // Known only once the window manager has made it full-screen.
  if (!window_has_state(display, id, "_NET_WM_STATE_FULLSCREEN")) return G_SOURCE_REMOVE;
  if (window_has_state(display, id, "_NET_WM_STATE_ABOVE")) {
    self->cover_ = Cover::kept_above;
  } else if (self->cover_ != Cover::asked_again) {
    self->cover_ = Cover::asked_again;
    gtk_window_set_keep_above(self->window_, TRUE);
    return G_SOURCE_CONTINUE;
  } else {
    self->keep_above_instead_of_full_screen();
  }
  return G_SOURCE_REMOVE;
}

void WindowPlacement::keep_above_instead_of_full_screen() {
  g_debug("the window manager does not keep a full-screen window above: %s covers its monitor instead",
          spec_.label.c_str());
  cover_ = Cover::above_instead;
  gtk_window_unfullscreen(window_);
  cover_monitor(window_);
  gtk_window_set_keep_above(window_, TRUE);
}

}  // namespace kestrova::platform
