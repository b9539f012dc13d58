// How a page's view meets the user beyond its page: the engine's own context menu, kept without navigation,
// the pointer taken out of a page whose window goes, the engine's tooltips (a page's `title` texts, shown by
// GTK) kept for a pointer the user moves, and the frame a parked window's page keeps.
#pragma once

#include <webkit2/webkit2.h>

#include <vector>

namespace kestrova::platform {

// The engine's menu stays, but without navigation: a reload would start the page afresh while the core holds
// its state (the overlay pinned, a dialog open). A menu left empty is not shown.
void keep_menu_off_navigation(WebKitWebView* view);

// The pointer leaves the page as its window goes: the page forgets what it was over, tooltip and hover, so
// that neither is back under a still pointer when the window shows another page. Nothing for a view that is
// not mapped.
void leave_pointer(WebKitWebView* view);

// The listeners of a window's focus changes, by their ids: those the engine adds as a view joins the window
// are its own.
struct FocusListeners {
  std::vector<gulong> in, out;
};
FocusListeners focus_listeners(GtkWindow* window);
FocusListeners added_focus_listeners(const FocusListeners& before, GtkWindow* window);

// The engine lets go of the frame it holds in our process ten seconds after it last put it on a window that
// is not the active one, and the next show then waits for the whole page to be painted afresh (on the build
// machine 100-500 ms and a whole paint of the web process, against 15-50 ms). It knows a window active only
// from the window's own focus-in and focus-out. Told once, alone, that the window is active, and never that
// it no longer is, it keeps the frame of a window parked between shows (mapped, so visible to it) for as long
// as it stays parked: the engine counts a view visible as long as GTK has it mapped, and lets go of the frame
// of one it does not ten seconds on whatever it was told. The pages' focus and blur follow their views' keyboard focus, which
// this leaves alone. For a window shown (or parked) at least once.
void keep_frame_when_inactive(GtkWindow* window, const FocusListeners& engine);
// From now on the view's tooltips wait for the pointer to move: none comes up under a pointer that rests where
// the window appeared, or stays on for something a key or a hide took away.
void watch_tooltips(WebKitWebView* view);
// Takes down the tooltip shown, if any, and holds the next until the pointer moves (at a show, at a hide).
void quiet_tooltips(WebKitWebView* view);

}  // namespace kestrova::platform
