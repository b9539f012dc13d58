// The window that had the focus before the overlay took it, and giving the focus back to it.
#pragma once

#include <cstdint>
#include <optional>

#include "lib/guarded.hpp"

namespace kestrova {

class AppHandle;

// An X11 window id; none until the overlay is first shown over another window.
struct PreviousFocusState {
  Guarded<std::optional<std::uint64_t>> window;
};

// Notes the foreground window, unless "main" is visible already (then the window noted when the overlay came
// up stays). When the window system names no foreground window, an earlier noted one stays.
void remember_previous_focus(AppHandle& app);

// Takes the noted window, leaving none, and asks the window system to give it the focus; its answer is
// ignored.
void restore_previous_focus(AppHandle& app);

}  // namespace kestrova
