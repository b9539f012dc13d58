// An application handle that does nothing, for tests and benchmarks: events go nowhere, window calls succeed
// on no window, tasks run on threads of their own, and each service is a null one. A test overrides only what
// it looks at.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/dialogs.hpp"
#include "lib/hotkey_service.hpp"
#include "lib/http_client.hpp"
#include "lib/secret_store.hpp"
#include "lib/states.hpp"
#include "lib/system_clipboard.hpp"

namespace kestrova::testing {

// Takes every hotkey, and no key ever comes.
class NullHotkeys : public HotkeyService {
 public:
  std::expected<void, std::string> register_hotkey(const KeyCombination&, HotkeyHandler) override { return {}; }
  std::expected<void, std::string> unregister_all() override { return {}; }
};

// An empty clipboard whose number never moves: a waiter sleeps for good.
class NullClipboard : public SystemClipboard {
 public:
  std::uint32_t sequence_number() override { return 0; }
  void wait_for_change(std::uint32_t) override {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  bool marked_secret() override { return false; }
  std::optional<ClipboardText> read_text(std::size_t) override { return std::nullopt; }
  std::optional<RgbaImage> read_image() override { return std::nullopt; }
  std::expected<void, std::string> write_text(const std::string&) override { return {}; }
  std::expected<void, std::string> write_secret_text(const std::string&) override { return {}; }
  std::expected<void, std::string> write_rich_text(const std::string&, const std::string&) override { return {}; }
  std::expected<void, std::string> write_image(const RgbaImage&, std::vector<std::uint8_t>) override { return {}; }
};

// No network: every request fails.
class NullHttp : public HttpClient {
 public:
  std::expected<HttpResponse, std::string> send(const HttpRequest&) override {
    return std::unexpected(std::string("no network"));
  }
};

// Keeps nothing: a write succeeds, and a read finds nothing.
class NullSecrets : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> read(const std::string&) override {
    return std::optional<std::string>{};
  }
  std::expected<void, std::string> write(const std::string&, const std::string&) override { return {}; }
  std::expected<void, std::string> remove(const std::string&) override { return {}; }
};

// Every dialog is cancelled.
class NullDialogs : public Dialogs {
 public:
  std::optional<DialogChoice> run(const DialogRequest&) override { return std::nullopt; }
};

// The state objects start out absent; a test creates those it needs through states().
class NullApp : public AppHandle {
 public:
  States& states() override { return states_; }
  std::expected<void, std::string> emit(std::string_view, std::string) override { return {}; }
  void listen(std::string_view, std::function<void(const std::string&)>) override {}
  std::expected<void, std::string> show_window(std::string_view) override { return {}; }
  std::expected<void, std::string> hide_window(std::string_view) override { return {}; }
  std::expected<void, std::string> focus_window(std::string_view) override { return {}; }
  std::expected<void, std::string> unminimize_window(std::string_view) override { return {}; }
  std::expected<void, std::string> maximize_window(std::string_view) override { return {}; }
  std::expected<bool, std::string> is_window_visible(std::string_view) override { return false; }
  void when_page_silent(std::string_view, std::chrono::milliseconds, std::function<void()>) override {}
  bool has_window(std::string_view) override { return false; }
  std::expected<void, std::string> close_window(std::string_view) override { return {}; }
  std::expected<void, std::string> set_borderless_fullscreen(std::string_view) override { return {}; }
  std::expected<void, std::string> on_window_event(std::string_view, WindowEventHandler) override { return {}; }
  HotkeyService& hotkeys() override { return hotkeys_; }
  std::optional<NativeWindow> foreground_window() override { return std::nullopt; }
  std::expected<void, std::string> bring_to_foreground(NativeWindow) override { return {}; }
  std::expected<void, std::string> create_tray(TraySpec) override { return {}; }
  bool tray_shown() override { return true; }
  std::expected<void, std::string> register_url_schemes() override { return {}; }
  std::optional<std::string> program_for_file(const std::string&) override { return std::nullopt; }
  void exit(int) override {}
  SystemClipboard& clipboard() override { return clipboard_; }
  HttpClient& http() override { return http_; }
  SecretStore& secrets() override { return secrets_; }
  Dialogs& dialogs() override { return dialogs_; }
  void spawn_task(std::function<void()> task) override { std::thread(std::move(task)).detach(); }
  void spawn_blocking(std::function<void()> work) override { std::thread(std::move(work)).detach(); }

 private:
  States states_;
  NullHotkeys hotkeys_;
  NullClipboard clipboard_;
  NullHttp http_;
  NullSecrets secrets_;
  NullDialogs dialogs_;
};

}  // namespace kestrova::testing
