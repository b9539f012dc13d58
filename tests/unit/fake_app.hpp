// An application handle without a desktop: records events, runs tasks on a thread of their own, and answers
// with the fake services; the rest is the null handle's.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_clipboard.hpp"
#include "fake_dialogs.hpp"
#include "fake_hotkeys.hpp"
#include "fake_http.hpp"
#include "fake_secrets.hpp"
#include "lib/states.hpp"
#include "null_app.hpp"

namespace kestrova::testing {

struct Emitted {
  std::string event;
  std::string payload;
};

class FakeApp : public NullApp {
 public:
  explicit FakeApp(AppConfig config = {}) {
    States& s = states();
    s.config = std::make_unique<ConfigState>(std::move(config));
    s.pinned = std::make_unique<PinnedState>();
    s.main_key_held = std::make_unique<MainKeyHeldState>();
    s.shortcuts = std::make_unique<ShortcutState>();
    s.previous_focus = std::make_unique<PreviousFocusState>();
    s.clipboard = std::make_unique<ClipboardState>(0);
    s.live = std::make_unique<LiveState>();
  }
  ~FakeApp() override {
    // Live fetches and their sends use this app: none may outlive it.
    if (states().live) wait_for_live_fetches(*states().live);
    join_tasks();
  }

  // Waits for every task and blocking work, also those they start (a test hands its fetch to the blocking
  // pool): joins until none is left.
  void join_tasks() {
    for (;;) {
      std::thread t;
      {
        std::lock_guard lock(tasks_mutex_);
        if (tasks_.empty()) break;
        t = std::move(tasks_.back());
        tasks_.pop_back();
      }
      t.join();
    }
  }

  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    std::vector<std::function<void(const std::string&)>> heard;
    {
      std::lock_guard lock(mutex_);
      emitted_.push_back({std::string(event), payload});
      if (on_emit) on_emit(emitted_.back());
      for (auto& [name, listener] : listeners_)
        if (name == event) heard.push_back(listener);
    }
    for (auto& listener : heard) listener(payload);
    return {};
  }
  void listen(std::string_view event, std::function<void(const std::string&)> listener) override {
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(std::string(event), std::move(listener));
  }
  // A page held for stalled is silent at once; otherwise the wait is kept, for a test to end as the page would.
  void when_page_silent(std::string_view, std::chrono::milliseconds, std::function<void()> then) override {
    if (!page_responsive) {
      then();
      return;
    }
    std::lock_guard lock(mutex_);
    silence_waits.push_back(std::move(then));
  }
  // The page did not answer in time: every wait kept so far ends.
  void page_stays_silent() {
    std::vector<std::function<void()>> waits;
    {
      std::lock_guard lock(mutex_);
      waits.swap(silence_waits);
    }
    for (auto& then : waits) then();
  }
  FakeClipboard& clipboard() override { return clipboard_; }
  FakeDialogs& dialogs() override { return fake_dialogs; }
  bool has_window(std::string_view label) override {
    return label == "main" || label == "settings" || label == "onboarding";
  }
  HotkeyService& hotkeys() override { return fake_hotkeys; }
  bool tray_shown() override { return tray_on_screen; }
  void exit(int code) override { exit_code = code; }
  FakeHttp& http() override { return fake_http; }
  FakeSecrets& secrets() override { return fake_secrets; }
  void spawn_task(std::function<void()> task) override {
    std::lock_guard lock(tasks_mutex_);
    tasks_.emplace_back(std::move(task));
  }
  void spawn_blocking(std::function<void()> work) override {
    std::lock_guard lock(tasks_mutex_);
    tasks_.emplace_back(std::move(work));
  }

  std::vector<Emitted> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  // Called under the recording lock for each event, to look at the world at that moment.
  std::function<void(const Emitted&)> on_emit;

  FakeHotkeys fake_hotkeys;
  FakeHttp fake_http;
  FakeSecrets fake_secrets;
  FakeDialogs fake_dialogs;
  bool page_responsive = true;
  std::vector<std::function<void()>> silence_waits;
  bool tray_on_screen = true;
  std::optional<int> exit_code;  // what exit() was asked for

 private:
  FakeClipboard clipboard_;
  std::mutex mutex_;
  std::vector<Emitted> emitted_;
  std::mutex tasks_mutex_;
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> listeners_;
  std::vector<std::thread> tasks_;
};

}  // namespace kestrova::testing
