// The application shell on GTK 3 and WebKitGTK: one window and web view per entry of the window table, one
// web context of our own whose views share one web process, the start and the end of the program, and the
// main-thread posting behind the application handle. The pages' calls and events go through the page channel
// (page_channel.hpp), their files through the asset scheme (asset_scheme.hpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/app_context.hpp"
#include "lib/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "lib/guarded.hpp"
#include "lib/shell.hpp"
#include "lib/worker_pool.hpp"
#include "platform/asset_scheme.hpp"
#include "platform/bridge.hpp"
#include "platform/curl_http.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/gtk_clipboard.hpp"
#include "platform/gtk_dialogs.hpp"
#include "platform/key_handover.hpp"
#include "platform/local_instance.hpp"
#include "platform/page_channel.hpp"
#include "platform/secret_service_store.hpp"
#include "platform/x11_focus.hpp"
#include "platform/tray.hpp"
#include "platform/update_service.hpp"
#include "platform/page_view.hpp"
#include "platform/window_placement.hpp"
#include "platform/x11_hotkeys.hpp"

namespace kestrova::platform {

struct GdkEventFree {
  void operator()(GdkEvent* e) const { gdk_event_free(e); }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

class GtkShell final : public Shell, public AppHandle, private PageHost {
 public:
  GtkShell();
  ~GtkShell() override;

  // Shell
  void register_service(Service service) override;
  std::uint32_t clipboard_sequence_number() override;
  std::expected<int, std::string> run(const AppContext& context, States& states, ShellHooks hooks, int argc,
                                      char** argv) override;

  // AppHandle
  States& states() override;
  std::expected<void, std::string> emit(std::string_view event, std::string payload_json) override;
  void listen(std::string_view event, std::function<void(const std::string&)> listener) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> hide_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> maximize_window(std::string_view label) override;
  std::expected<bool, std::string> is_window_visible(std::string_view label) override;
  SystemClipboard& clipboard() override;
  Dialogs& dialogs() override;
  bool has_window(std::string_view label) override;
  void when_page_silent(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) override;
  std::expected<void, std::string> close_window(std::string_view label) override;
  std::expected<void, std::string> set_borderless_fullscreen(std::string_view label) override;
  std::expected<void, std::string> on_window_event(std::string_view label, WindowEventHandler handler) override;
  HotkeyService& hotkeys() override;
  std::optional<NativeWindow> foreground_window() override;
  std::expected<void, std::string> bring_to_foreground(NativeWindow window) override;
  std::expected<void, std::string> create_tray(TraySpec spec) override;
  bool tray_shown() override;
  std::expected<void, std::string> register_url_schemes() override;
  std::optional<std::string> program_for_file(const std::string& path) override;
  void exit(int code) override;
  HttpClient& http() override;
  SecretStore& secrets() override;
  void spawn_task(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;

 private:
  struct Window {
    std::string label;
    // Owned by the application; both null once the window is destroyed, and the window no longer found. The
    // view is null too until the views are made, a little after the window.
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Focused before its view was made: the view takes the focus when it comes.
    bool focus_waiting = false;
    // The overlay's page takes keys once it has drawn with its configuration; until then its keys are held
    // (see hold_key), in the order typed.
    bool takes_keys = true;
    std::vector<GdkEventPtr> held_keys;
    // Asked for the focus while its show waits for the page's first drawing: given when it is shown.
    bool focus_after_drawing = false;
    std::vector<WindowEventHandler> event_handlers;
    // The page's address; whether it has finished loading once (and is counted among the pages loaded), and
    // whether the load under way failed.
    std::string uri;
    bool loaded = false;
    bool load_failed = false;
    // When its web process went down lately (monotonic µs), and whether the page is without one until the
    // next load commits.
    std::vector<gint64> crashes;
    bool process_gone = false;
    std::unique_ptr<WindowPlacement> placement;
    // The engine's own listeners of the window's focus, and whether it was told the window is active (see
    // keep_frame_when_inactive).
    FocusListeners engine_focus;
    bool inactive_frame_kept = false;
    // A page made on demand: asked for (made, or to be made with the others), and the timeout that lets it
    // go once its window has been hidden a while.
    bool page_wanted = false;
    guint let_go_timer = 0;
    // A page made on demand has put its content in the document; a window shown before that is mapped once
    // it has (see show_when_loaded).
    bool content_ready = false;
    bool show_after_load = false;
    unsigned show_waits = 0;  // counts them, so that a bound outlived by its wait shows nothing
  };

  // The hotkey service as the core sees it: every call carried out on the main thread.
  class MainThreadHotkeys final : public HotkeyService {
   public:
    explicit MainThreadHotkeys(GtkShell& shell) : shell_(shell) {}
    std::expected<void, std::string> register_hotkey(const KeyCombination& combination,
                                                     HotkeyHandler handler) override;
    std::expected<void, std::string> unregister_all() override;

   private:
    GtkShell& shell_;
  };

  static void on_startup(GApplication* app, gpointer self);
  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer self);
  static gboolean on_loop_ready(gpointer self);
  static gboolean on_windows_ready(gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_prepainted(GObject* view, GAsyncResult* result, gpointer self);
  static void on_content_ready(GObject* view, GAsyncResult* result, gpointer self);
  static void on_page_flushed(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_exit_deadline(gpointer self);
  void finish_exit();
  void begin_prepaints();
  void begin_prepaint(Window& w);
  static void on_composited_changed(GdkScreen* screen, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_responsiveness(GObject* view, GParamSpec* spec, gpointer self);
  // Whether the engine holds the page for one that answers (a page still to be made counts as answering).
  bool page_answers(const Window& w) const;
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_load_patience(gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self);
  unsigned load_patience_s_ = 4;
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer self);
  static gboolean on_key_release(GtkWidget* widget, GdkEventKey* key, gpointer self);
  static gboolean on_focus_change(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  Window* find(GtkWidget* window);
  void deliver(Window& w, WindowEvent& event);
  void end_key_handover(Window& w);
  // Keeps a key for a page that does not take keys yet; false when the page takes it now.
  bool hold_key(Window& w, GdkEventKey* key);
  void watch_for_keys(Window& w);
  static void on_takes_keys(GObject* view, GAsyncResult* result, gpointer self);
  bool replaying_keys_ = false;
  // Whether the X window is one of ours.
  bool is_own_window(NativeWindow id);
  // The X server time to give a window the focus with: the user's action being handled, or now.
  std::uint32_t user_time(GtkWindow* window);
  void present(Window& w);

  // The windows, hidden and without their pages; then their views, which load the pages.
  void create_windows();
  void create_views();
  // `with_page`: loads its page; without, the view waits for it (see create_views).
  void make_view(Window& w, bool with_page = true);
  void make_page_on_demand(Window& w);
  void make_page_ahead(std::string_view label);
  // A page made on demand goes some time after its window is hidden, unless the window is shown meanwhile.
  void let_go_later(Window& w);
  void let_go(Window& w);
  void show_when_loaded(Window& w);
  void show_loaded(Window& w);
  Window* find(std::string_view label);
  // Runs `work` on the main loop once `delay_ms` have passed.
  void run_later(unsigned delay_ms, std::function<void()> work);

  // PageHost
  bool handle_core_call(Call& call) override;
  void call_updater(std::string cmd, Body body, std::function<void(Answer)> respond) override;
  void snapshot(std::string_view label, const Body& body, std::function<void(Answer)> respond) override;
  Answer start_dragging(std::string_view label) override;
  Answer restart() override;

  // Runs `op` on the main thread with the window of that label.
  std::expected<void, std::string> with_window(std::string_view label, const std::function<void(Window&)>& op);

  const AppContext* context_ = nullptr;
  States* states_ = nullptr;
  ShellHooks hooks_;
  std::vector<Service> services_;
  GObjectPtr<GtkApplication> app_;
  LocalInstance local_instance_;
  std::unique_ptr<AssetScheme> assets_;  // outlives the web context it serves
  GObjectPtr<WebKitWebContext> web_context_;
  // What every view is made with, kept for the pages made on demand.
  GObjectPtr<WebKitSettings> view_settings_;
  std::vector<std::unique_ptr<WebKitUserScript, void (*)(WebKitUserScript*)>> view_scripts_;
  // How long a hidden window keeps a page made on demand (KESTROVA_HIDDEN_PAGE_KEEP_S sets it): long enough
  // that going back and forth while setting things up never waits for the page again, since making it costs
  // about a second on a loaded machine.
  unsigned hidden_page_keep_s_ = 300;
  std::vector<std::unique_ptr<Window>> windows_;
  FocusReturn focus_return_;
  std::unique_ptr<PageChannel> channel_;
  GtkSystemClipboard clipboard_;
  CurlHttpClient http_{curl_options_from_environment()};
  SecretServiceStore secrets_;
  GtkDialogs dialogs_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<WorkerPool> blocking_;
  std::unique_ptr<X11Hotkeys> x11_hotkeys_;
  std::unique_ptr<KeyHandover> key_handover_;  // ends before the hotkeys it asks about
  MainThreadHotkeys hotkeys_{*this};
  std::unique_ptr<Tray> tray_;
  int exit_code_ = 0;
  // Ending: the pages asked to write what they hold, how many have not answered, the deadline, and whether
  // the application has been told to quit.
  bool exiting_ = false;
  int exit_flushes_ = 0;
  guint exit_deadline_ = 0;
  bool quit_asked_ = false;
  GObjectPtr<GCancellable> exit_cancellable_;
  std::string setup_failure_;
  // The program file and arguments as started, for the restart after an update.
  std::filesystem::path program_;
  std::vector<std::string> program_args_;
  std::unique_ptr<UpdateService> update_service_;
  // The pages made at start (the others are made on demand), and how many of them have loaded.
  int start_pages_ = 0;
  int pages_loaded_ = 0;
  // The start-up hook has run: the tray icon is shown as soon as it is made.
  bool set_up_ = false;
};

}  // namespace kestrova::platform
