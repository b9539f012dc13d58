// A global hotkey service without a keyboard: keeps what is registered, refuses what a test says another
// program holds, and lets a test press and release a combination.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "lib/hotkey_service.hpp"

namespace kestrova::testing {

class FakeHotkeys : public HotkeyService {
 public:
  struct Registration {
    KeyCombination combination;
    HotkeyHandler handler;
  };

  std::expected<void, std::string> register_hotkey(const KeyCombination& combination,
                                                   HotkeyHandler handler) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("register " + to_hotkey_text(combination));
    if (std::ranges::find(taken_elsewhere_, combination) != taken_elsewhere_.end())
      return std::unexpected("taken by another program: " + to_hotkey_text(combination));
    for (const Registration& r : registered_)
      if (r.combination == combination) return std::unexpected("already registered: " + to_hotkey_text(combination));
    registered_.push_back({combination, std::move(handler)});
    return {};
  }

  std::expected<void, std::string> unregister_all() override {
    std::lock_guard lock(mutex_);
    calls_.push_back("unregister all");
    if (!unregister_failure.empty()) return std::unexpected(unregister_failure);
    registered_.clear();
    return {};
  }

  // Another program holds `text`'s combination from now on.
  void take_elsewhere(std::string_view text) {
    std::lock_guard lock(mutex_);
    taken_elsewhere_.push_back(*parse_hotkey(text));
  }

  // The canonical texts of what is registered, in registration order.
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const Registration& r : registered_) out.push_back(to_hotkey_text(r.combination));
    return out;
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Calls the handler of `text`'s combination, as the keyboard would; false when nothing is registered for it.
  bool act(std::string_view text, HotkeyState state) {
    HotkeyHandler handler;
    {
      std::lock_guard lock(mutex_);
      KeyCombination c = *parse_hotkey(text);
      for (const Registration& r : registered_)
        if (r.combination == c) handler = r.handler;
    }
    if (!handler) return false;
    handler(state);
    return true;
  }
  bool press(std::string_view text) { return act(text, HotkeyState::pressed); }
  bool release(std::string_view text) { return act(text, HotkeyState::released); }

  std::string unregister_failure;  // when set, unregister_all fails with it

 private:
  std::mutex mutex_;
  std::vector<Registration> registered_;
  std::vector<KeyCombination> taken_elsewhere_;
  std::vector<std::string> calls_;
};

}  // namespace kestrova::testing
