// A fake application whose windows, foreground window and tray keep a journal of what was asked of them, in
// one order with the events: "emit pin-changed false", "show main", "focus main", "activate 7"...
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake_app.hpp"

namespace kestrova::testing {

class DesktopApp : public FakeApp {
 public:
  explicit DesktopApp(AppConfig config = {}) : FakeApp(std::move(config)) {
    on_emit = [this](const Emitted& e) { note("emit " + e.event + " " + e.payload); };
  }

  std::expected<void, std::string> show_window(std::string_view label) override {
    note("show " + std::string(label));
    set_visible(label, true);
    return {};
  }
  std::expected<void, std::string> hide_window(std::string_view label) override {
    note("hide " + std::string(label));
    set_visible(label, false);
    return {};
  }
  std::expected<void, std::string> focus_window(std::string_view label) override {
    note("focus " + std::string(label));
    return {};
  }
  std::expected<void, std::string> maximize_window(std::string_view label) override {
    note("maximize " + std::string(label));
    return {};
  }
  std::expected<void, std::string> unminimize_window(std::string_view label) override {
    note("unminimize " + std::string(label));
    return {};
  }
  std::expected<bool, std::string> is_window_visible(std::string_view label) override {
    std::lock_guard lock(mutex_);
    if (visibility_fails) return std::unexpected(std::string("no answer"));
    auto it = visible_.find(std::string(label));
    return it != visible_.end() && it->second;
  }
  std::expected<void, std::string> close_window(std::string_view label) override {
    note("close " + std::string(label));
    std::lock_guard lock(mutex_);
    std::erase(windows, std::string(label));
    return {};
  }
  bool has_window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    for (const std::string& w : windows)
      if (w == label) return true;
    return false;
  }
  std::expected<void, std::string> set_borderless_fullscreen(std::string_view label) override {
    note("fullscreen " + std::string(label));
    return {};
  }
  std::expected<void, std::string> on_window_event(std::string_view label, WindowEventHandler handler) override {
    note("listen " + std::string(label));
    std::lock_guard lock(mutex_);
    window_handlers[std::string(label)] = std::move(handler);
    return {};
  }
  std::optional<NativeWindow> foreground_window() override {
    std::lock_guard lock(mutex_);
    return foreground;
  }
  std::expected<void, std::string> bring_to_foreground(NativeWindow window) override {
    note("activate " + std::to_string(window));
    return {};
  }
  std::expected<void, std::string> create_tray(TraySpec spec) override {
    note("tray");
    if (!tray_failure.empty()) return std::unexpected(tray_failure);
    std::lock_guard lock(mutex_);
    tray = std::move(spec);
    return {};
  }
  std::expected<void, std::string> register_url_schemes() override {
    note("url schemes");
    if (!scheme_failure.empty()) return std::unexpected(scheme_failure);
    return {};
  }
  void exit(int code) override {
    note("exit " + std::to_string(code));
    FakeApp::exit(code);
  }

  void set_visible(std::string_view label, bool visible) {
    std::lock_guard lock(mutex_);
    visible_[std::string(label)] = visible;
  }
  void set_foreground(std::optional<NativeWindow> w) {
    std::lock_guard lock(mutex_);
    foreground = w;
  }

  // The journal since the last call, emptied.
  std::vector<std::string> take_journal() {
    std::lock_guard lock(mutex_);
    return std::exchange(journal_, {});
  }

  std::vector<std::string> windows{"main", "settings", "onboarding"};
  bool visibility_fails = false;
  std::string tray_failure;
  std::string scheme_failure;
  std::optional<NativeWindow> foreground;
  std::optional<TraySpec> tray;
  std::map<std::string, WindowEventHandler> window_handlers;

 private:
  void note(std::string entry) {
    std::lock_guard lock(mutex_);
    journal_.push_back(std::move(entry));
  }

  std::mutex mutex_;
  std::vector<std::string> journal_;
  std::map<std::string, bool> visible_;
};

}  // namespace kestrova::testing
