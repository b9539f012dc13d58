// A part of a page as its view has drawn it, as a PNG data address: the overlay's screenshot is the grid's
// own pixels, taken in a frame's time, with its pictures and fonts as the user sees them.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>

#include "app/dispatcher.hpp"

namespace kestrova::platform {

// In the page's CSS pixels, from its viewport's top left corner.
struct PageRect {
  std::uint64_t x = 0, y = 0, width = 0, height = 0;
};

// Answers `done` on the main thread with the JSON text of "data:image/png;base64,…", the rectangle at the
// screen's own density and clipped to the view, or with why there is none.
void snapshot_page(WebKitWebView* view, PageRect rect, std::function<void(Answer)> done);

}  // namespace kestrova::platform
