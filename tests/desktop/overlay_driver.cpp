// The program as the user gets it, but with a stand-in for the overlay page's one answer that the overlay
// control relies on: "request-hide" is answered with hide_overlay unless the overlay is pinned. The desktop
// tests and the latency benchmark use it until the overlay page answers for itself.
#include <glib.h>

#include <cstdio>
#include <memory>

#include "lib/app_context.hpp"
#include "lib/app_handle.hpp"
#include "lib/config_store.hpp"
#include "lib/dispatcher.hpp"
#include "lib/overlay_control.hpp"
#include "lib/setup.hpp"
#include "lib/shell.hpp"
#include "lib/states.hpp"

namespace kestrova {
namespace {

// Forwards everything to the shell; hears its own "request-hide" as the overlay page would.
class PageStandIn final : public AppHandle {
 public:
  explicit PageStandIn(AppHandle& shell) : shell_(shell) {}

  States& states() override { return shell_.states(); }
  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    auto sent = shell_.emit(event, std::move(payload));
    if (event == "request-hide" && !states().pinned->pinned.copy()) hide_overlay(*this);
    return sent;
  }
  std::expected<void, std::string> show_window(std::string_view l) override { return shell_.show_window(l); }
  std::expected<void, std::string> hide_window(std::string_view l) override { return shell_.hide_window(l); }
  std::expected<void, std::string> focus_window(std::string_view l) override { return shell_.focus_window(l); }
  std::expected<void, std::string> unminimize_window(std::string_view l) override {
    return shell_.unminimize_window(l);
  }
  std::expected<void, std::string> maximize_window(std::string_view l) override { return shell_.maximize_window(l); }
  std::expected<bool, std::string> is_window_visible(std::string_view l) override {
    return shell_.is_window_visible(l);
  }
  bool has_window(std::string_view l) override { return shell_.has_window(l); }
  std::expected<void, std::string> set_borderless_fullscreen(std::string_view l) override {
    return shell_.set_borderless_fullscreen(l);
  }
  std::expected<void, std::string> on_window_event(std::string_view l, WindowEventHandler h) override {
    return shell_.on_window_event(l, std::move(h));
  }
  HotkeyService& hotkeys() override { return shell_.hotkeys(); }
  std::optional<NativeWindow> foreground_window() override { return shell_.foreground_window(); }
  std::expected<void, std::string> bring_to_foreground(NativeWindow w) override {
    return shell_.bring_to_foreground(w);
  }
  std::expected<void, std::string> create_tray(TraySpec spec) override { return shell_.create_tray(std::move(spec)); }
  std::expected<void, std::string> register_url_schemes() override { return shell_.register_url_schemes(); }
  void exit(int code) override { shell_.exit(code); }
  void spawn_task(std::function<void()> task) override { shell_.spawn_task(std::move(task)); }
  void spawn_blocking(std::function<void()> work) override { shell_.spawn_blocking(std::move(work)); }

 private:
  AppHandle& shell_;
};

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  // Its windows carry the program's name and class, as the program's own do.
  g_set_prgname("kestrova");
  AppConfig config = load_config();
  std::unique_ptr<Shell> shell = make_shell();
  States states;
  states.config = std::make_unique<ConfigState>(config);
  states.pinned = std::make_unique<PinnedState>();
  states.main_key_held = std::make_unique<MainKeyHeldState>();
  states.previous_focus = std::make_unique<PreviousFocusState>();
  states.clipboard = std::make_unique<ClipboardState>(shell->clipboard_sequence_number());
  states.live = std::make_unique<LiveState>();

  std::unique_ptr<PageStandIn> stand_in;
  ShellHooks hooks;
  hooks.setup = [&](AppHandle& app) {
    stand_in = std::make_unique<PageStandIn>(app);
    return setup_app(*stand_in, SetupValues{std::nullopt, config});
  };
  hooks.handler = [&](Call& call, AppHandle&) { return invoke_dispatch(call, *stand_in); };
  AppContext context = build_app_context();
  auto code = shell->run(context, states, std::move(hooks), argc, argv);
  if (!code) {
    std::fprintf(stderr, "overlay driver: %s\n", code.error().c_str());
    return 101;
  }
  std::fflush(nullptr);
  std::_Exit(*code);
}
