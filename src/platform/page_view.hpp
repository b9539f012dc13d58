// How a page's view meets the user beyond its page: the engine's own context menu, kept without navigation,
// and the pointer taken out of a page whose window goes.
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

}  // namespace kestrova::platform
