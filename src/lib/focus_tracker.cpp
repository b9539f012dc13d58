#include "lib/focus_tracker.hpp"

#include <utility>

#include "lib/app_handle.hpp"
#include "lib/states.hpp"

namespace kestrova {

namespace {

PreviousFocusState& previous_focus(AppHandle& app) {
  PreviousFocusState* state = app.states().previous_focus.get();
  if (state == nullptr) throw BrokenInvariant("the previous-focus state is not managed");
  return *state;
}

}  // namespace

void remember_previous_focus(AppHandle& app) {
  // A failed query or a missing "main" counts as not visible.
  if (app.has_window("main") && app.is_window_visible("main").value_or(false)) return;
  std::optional<NativeWindow> foreground = app.foreground_window();
  if (!foreground) return;
  previous_focus(app).window.set(foreground);
}

void restore_previous_focus(AppHandle& app) {
  std::optional<NativeWindow> window =
      previous_focus(app).window.with([](std::optional<std::uint64_t>& w) { return std::exchange(w, std::nullopt); });
  // The lock is released before the window system is asked.
  if (window) (void)app.bring_to_foreground(*window);
}

}  // namespace kestrova
