// The seven process-wide state objects the core's commands take; `run` (app/startup.cpp) creates them once,
// before any window exists.
#pragma once

#include <memory>

#include "lib/clipboard.hpp"
#include "lib/config.hpp"
#include "lib/deep_link_roads.hpp"
#include "lib/focus_tracker.hpp"
#include "lib/guarded.hpp"
#include "lib/hotkey.hpp"
#include "live/live.hpp"

namespace kestrova {

struct ConfigState {
  explicit ConfigState(AppConfig c) : config(std::move(c)) {}
  // A configuration still being read: every use waits for it (see lib/config_load.hpp).
  explicit ConfigState(Pending) : config(pending) {}
  Guarded<AppConfig> config;
  // The onboarding's page has been told, at a close before setup was finished, how to come back to it.
  Guarded<bool> onboarding_leave_told{false};
};

struct PinnedState {
  Guarded<bool> pinned{false};
};

struct MainKeyHeldState {
  Guarded<bool> held{false};
  // The hold now down closed a pinned overlay: its release has nothing to hide.
  Guarded<bool> closed_pinned{false};
};

// The shortcuts the last registration could not register, and why, for the windows to show.
struct ShortcutState {
  Guarded<ShortcutFailures> failures;
};

// Looked up by type; a state that was never created is a null pointer here, which the dispatcher reports.
struct States {
  std::unique_ptr<ConfigState> config;
  std::unique_ptr<PinnedState> pinned;
  std::unique_ptr<MainKeyHeldState> main_key_held;
  std::unique_ptr<ShortcutState> shortcuts;
  std::unique_ptr<PreviousFocusState> previous_focus;
  std::unique_ptr<ClipboardState> clipboard;
  std::unique_ptr<LiveState> live;
  std::unique_ptr<LinkArrivals> deep_links = std::make_unique<LinkArrivals>();
};

}  // namespace kestrova
