// The foreground window over EWMH: `_NET_ACTIVE_WINDOW` read from the root window, and given back with a
// `_NET_ACTIVE_WINDOW` client message to the window manager. Main thread only.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <optional>

namespace kestrova::platform {

// The window the window manager names active; none when it names none (or no window manager runs).
std::optional<std::uint64_t> active_window(GdkDisplay* display);

// Asks the window manager to activate `window`, as a pager would (source indication 2), so that its focus
// stealing prevention does not refuse it. `time` is the X server time of the user's action, 0 for none.
void activate_window(GdkDisplay* display, std::uint64_t window, std::uint32_t time);

// Whether the window manager lists `state` (an atom name such as "_NET_WM_STATE_ABOVE") in the window's
// `_NET_WM_STATE`. GDK's own state reports what was asked for until the window manager changes it.
bool window_has_state(GdkDisplay* display, std::uint64_t window, const char* state);

// Gives the focus back to a window and checks that it took: a window manager may refuse an activation (mutter,
// when the time given is older than its last focus change) and leave the focus on the window just hidden. Asked
// again with the current time while another window is active, then set on the X server. One at a time: a new
// one, or `cancel` (the overlay shown again), ends the one under way.
class FocusReturn {
 public:
  FocusReturn() = default;
  ~FocusReturn() { cancel(); }
  FocusReturn(const FocusReturn&) = delete;
  FocusReturn& operator=(const FocusReturn&) = delete;

  void start(GdkDisplay* display, std::uint64_t window, std::uint32_t time);
  void cancel();
  // The window the focus was last given back to; none before the first.
  std::optional<std::uint64_t> last_window() const { return window_ != 0 ? std::optional(window_) : std::nullopt; }

 private:
  static gboolean on_check(gpointer self);

  GdkDisplay* display_ = nullptr;
  std::uint64_t window_ = 0;
  guint source_ = 0;
  int checks_ = 0;
};

}  // namespace kestrova::platform
