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

}  // namespace kestrova::platform
