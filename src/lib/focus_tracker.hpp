// The window that had the focus before the overlay took it.
#pragma once

#include <cstdint>
#include <optional>

#include "lib/guarded.hpp"

namespace kestrova {

// An X11 window id; none until the overlay is first shown over another window.
struct PreviousFocusState {
  Guarded<std::optional<std::uint64_t>> window;
};

}  // namespace kestrova
