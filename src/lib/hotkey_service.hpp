// The global hotkey service as the core sees it: key combinations registered system-wide, each with the
// handler that hears its press and its release.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "lib/hotkey.hpp"

namespace kestrova {

enum class HotkeyState { pressed, released };

// Called once per press (never for a key's auto-repeat) and once when the combination's key itself comes up.
// The press arrives on the main thread. The release arrives on a short-lived thread of the service, or on the
// main thread when the key comes up on one of the program's own windows first.
using HotkeyHandler = std::function<void(HotkeyState)>;

class HotkeyService {
 public:
  virtual ~HotkeyService() = default;

  // Registers `combination` for the whole desktop. Fails with the service's own text when the combination is
  // already taken, by another program or by this one, or when the keyboard has no key for it.
  virtual std::expected<void, std::string> register_hotkey(const KeyCombination& combination,
                                                           HotkeyHandler handler) = 0;

  // Unregisters every combination this program has registered.
  virtual std::expected<void, std::string> unregister_all() = 0;
};

}  // namespace kestrova
