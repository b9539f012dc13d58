// How a page's view meets the user beyond its page: the engine's own context menu, kept without navigation,
// the pointer taken out of a page whose window goes, and the engine's tooltips (a page's `title` texts, shown
// by GTK) kept for a pointer the user moves.
#pragma once

#include <webkit2/webkit2.h>

namespace kestrova::platform {

// The engine's menu stays, but without navigation: a reload would start the page afresh while the core holds
// its state (the overlay pinned, a dialog open). A menu left empty is not shown.
void keep_menu_off_navigation(WebKitWebView* view);

// The pointer leaves the page as its window goes: the page forgets what it was over, tooltip and hover, so
// that neither is back under a still pointer when the window shows another page. Nothing for a view that is
// not mapped.
void leave_pointer(WebKitWebView* view);

// From now on the view's tooltips wait for the pointer to move: none comes up under a pointer that rests where
// the window appeared, or stays on for something a key or a hide took away.
void watch_tooltips(WebKitWebView* view);
// Takes down the tooltip shown, if any, and holds the next until the pointer moves (at a show, at a hide).
void quiet_tooltips(WebKitWebView* view);

}  // namespace kestrova::platform
