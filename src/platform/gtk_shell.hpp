// The application shell on GTK 3 and WebKitGTK: one window and web view per entry of the window table, one
// web context of our own whose views share one web process, the asset scheme, the bridge, the "plugin:"
// services, and the main-thread posting behind the application handle.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/app_context.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatcher.hpp"
#include "lib/guarded.hpp"
#include "lib/shell.hpp"
#include "lib/worker_pool.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/local_instance.hpp"

namespace kestrova::platform {

class GtkShell final : public Shell, public AppHandle {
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
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> hide_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> unminimize_window(std::string_view label) override;
  std::expected<void, std::string> maximize_window(std::string_view label) override;
  std::expected<bool, std::string> is_window_visible(std::string_view label) override;
  void spawn_task(std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;

 private:
  struct Window {
    std::string label;
    GtkWindow* window = nullptr;  // owned by the application
    WebKitWebView* view = nullptr;
    GObjectPtr<WebKitUserContentManager> content;
    std::map<std::uint64_t, std::string> listeners;  // listener id to event name
  };

  static void on_startup(GApplication* app, gpointer self);
  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line, gpointer self);
  static gboolean on_loop_ready(gpointer self);
  static void on_clipboard_owner_change(GtkClipboard*, GdkEvent*, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void create_windows();
  Window* find(std::string_view label);
  Window* find(WebKitUserContentManager* content);
  Answer call_service(Window& w, const std::string& cmd, const Body& body);

  // Runs `f` on the main thread and waits for it (at once when already there).
  void run_on_main(std::function<void()> f);
  // Runs `f` on the main thread later.
  void post_to_main(std::function<void()> f);
  std::expected<void, std::string> window_op(std::string_view label, void (*op)(GtkWindow*));

  const AppContext* context_ = nullptr;
  States* states_ = nullptr;
  ShellHooks hooks_;
  std::vector<Service> services_;
  GObjectPtr<GtkApplication> app_;
  LocalInstance local_instance_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::uint64_t next_listener_id_ = 1;
  std::atomic<std::uint32_t> clipboard_changes_{0};
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<WorkerPool> blocking_;
  std::string setup_failure_;
  int pages_loaded_ = 0;
};

}  // namespace kestrova::platform
