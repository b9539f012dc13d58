#define G_LOG_DOMAIN "kestrova"

#include "platform/gtk_shell.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/own_environment.hpp"
#include "lib/states.hpp"
#include "platform/bridge.hpp"
#include "lib/fatal.hpp"
#include "platform/main_thread.hpp"
#include "platform/opener.hpp"
#include "platform/page_snapshot.hpp"
#include "platform/page_view.hpp"
#include "platform/process_restart.hpp"
#include "platform/url_scheme_registration.hpp"
#include "platform/x11_focus.hpp"
// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova {

std::unique_ptr<Shell> make_shell() { return std::make_unique<platform::GtkShell>(); }

}  // namespace kestrova

namespace kestrova::platform {

namespace {

// The name a page asks for its snapshot by, in the failure texts of its arguments.
constexpr std::string_view kSnapshotCommand = "plugin:webview|snapshot";
constexpr std::size_t kWorkerThreads = 4;
constexpr std::size_t kBlockingThreads = 8;
// How long a system tray has to take up the icon before the program says there is none.
constexpr guint kTrayWaitSeconds = 5;
constexpr const char* kNoTrayText =
    "kestrova: no system tray on this desktop: hold the hotkey and press O (or click the gear) for Settings; Quit "
    "is on their General tab\n";
// The longest a window waits for the content of its page made at its show (see show_when_loaded).
constexpr unsigned kShowAfterLoadBoundMs = 1500;
// How long the end of the program waits for the pages to write what they hold.
constexpr guint kExitDeadlineMs = 3000;

// A window manager that reports the focus in _NET_WM_STATE (xfwm4, kwin, mutter) makes GTK flip a window
// between its focused and its backdrop look at every focus change, and the web view hands every restyle on to
// its page, which the engine then paints again whole: 200-350 ms of the web process at each show and each hide
// of the overlay. Our windows draw nothing of GTK's that differs in the backdrop, so they keep the focused look,
// as GTK gives every window under a window manager without that hint (openbox). The focus itself still
// reaches the window and its page.
gboolean keep_focused_look(GtkWidget* window, GdkEventWindowState* event, gpointer) {
  gtk_widget_unset_state_flags(window, GTK_STATE_FLAG_BACKDROP);
  event->changed_mask = static_cast<GdkWindowState>(event->changed_mask & ~GDK_WINDOW_STATE_FOCUSED);
  return FALSE;
}

}  // namespace

GtkShell::GtkShell() = default;
GtkShell::~GtkShell() = default;

void GtkShell::register_service(Service service) { services_.push_back(service); }

std::uint32_t GtkShell::clipboard_sequence_number() { return clipboard_.sequence_number(); }

SystemClipboard& GtkShell::clipboard() { return clipboard_; }

Dialogs& GtkShell::dialogs() { return dialogs_; }

States& GtkShell::states() { return *states_; }

std::expected<int, std::string> GtkShell::run(const AppContext& context, States& states, ShellHooks hooks,
                                              int argc, char** argv) {
  context_ = &context;
  states_ = &states;
  hooks_ = std::move(hooks);
  program_ = current_program_path();
  program_args_.assign(argv, argv + argc);
  update_service_ = std::make_unique<UpdateService>(context, program_);
  assets_ = std::make_unique<AssetScheme>(context, states.config.get());
  channel_ = std::make_unique<PageChannel>(context, static_cast<PageHost&>(*this));

  // Our pages and hotkeys need X11; under Wayland that means XWayland.
  gdk_set_allowed_backends("x11");

  // Before any other thread runs, as these set environment variables. They tune this process and the engine's
  // processes, which take our environment; the programs started for the user go without them, and a variable
  // the user set is theirs and stands.
  // The engine's memory-pressure watch reads the system's memory every 5 s in our process (/proc/meminfo, a
  // byte a read) and the web process's whole smaps every 30 s: 0.1-0.2 s of CPU a minute, most of what an idle
  // minute costs. Our pages are our own and small, so the engine is not asked to shed memory for them; a user
  // who wants the watch back sets the variable to 0.
  set_own_variable("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1");
  // The script engine marks its heap with a helper thread per core, started afresh for each collection and
  // spinning while it waits for work: for our pages' small heaps that was most of what an idle minute cost
  // (about ten wake-ups a second, and twice the CPU of marking on the collector's thread alone).
  set_own_variable("JSC_numberOfGCMarkers", "1");
  // Its top compiler tier spends tens of milliseconds of a helper thread on each function that runs often, such
  // as the page framework's code at every key typed in the settings window: that was the slowest tenth of the
  // keys there. Our pages' scripts are short event handlers; the tier below it runs them fast enough.
  set_own_variable("JSC_useFTLJIT", "false");
  // Nor does the tier below it pay for itself here: the code it made, and what it kept about each function
  // for it, was 3-4 MB of the web process at idle, while shows, page switches, hint letters and typing in the
  // settings window took as long with the first compiler tier alone. (Without any compiler the web process
  // held 6-8 MB less, but a hint letter's scripts took 10-15 ms longer.)
  set_own_variable("JSC_useDFGJIT", "false");
  // GDK would otherwise load the system's OpenGL (Mesa, LLVM) as it opens the display, to pick visuals for GL
  // drawing that nothing of ours does: the pages paint in software. That is a tenth of a second ahead of the
  // tray icon.
  set_own_variable("GDK_GL", "disable");
  // The engine, too, opens the system's OpenGL in our process as its first view is made, only to learn which
  // graphics device to hand the web process and whether frames could come as DMA-BUF buffers: with Mesa's
  // software driver that maps LLVM (14 MB, most of its pages written by relocation) and swrast into a
  // process that never draws with GL. Our views paint in software and their frames come through shared
  // memory either way; so the DMA-BUF path is off and the device is named, as none, which leaves the engine
  // nothing to ask OpenGL. A user's own setting of either variable leaves both alone.
  if (std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") == nullptr &&
      std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE") == nullptr) {
    set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    set_own_variable("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
  }
  // Before any other thread runs: it may set an environment variable.
  prefer_portal_dialogs();

  try {
    workers_ = std::make_unique<WorkerPool>(kWorkerThreads);
    blocking_ = std::make_unique<WorkerPool>(kBlockingThreads);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("cannot start the worker pools: ") + e.what());
  }

  // Unique over the session bus: a later start hands its command line to this one and ends.
  app_.reset(gtk_application_new(context.identity.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  if (!app_) return std::unexpected(std::string("cannot create the application"));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);

  GError* raw_error = nullptr;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return std::unexpected(std::string("cannot register the application: ") + (error ? error->message : ""));
  }
  if (g_application_get_dbus_connection(G_APPLICATION(app_.get())) == nullptr) {
    auto primary = local_instance_.claim(context.identity.identifier, argc, argv,
                                         [this](std::vector<std::string> args, std::string folder) {
                                           if (hooks_.on_second_instance)
                                             hooks_.on_second_instance(*this, std::move(args), std::move(folder));
                                         });
    if (!primary) return std::unexpected("single instance: " + primary.error());
    if (!*primary) return 0;
  }

  // The primary instance has read its arguments (a link among them went to the hand-off file): they are
  // blanked where the system shows them (/proc/<pid>/cmdline, ps), so a link does not stay there for the
  // program's life. A second start hands them over first.
  if (!g_application_get_is_remote(G_APPLICATION(app_.get()))) {
    for (int i = 1; i < argc; ++i) std::memset(argv[i], 0, std::strlen(argv[i]));
    argc = 1;
  }
  int code = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  if (!setup_failure_.empty()) return std::unexpected(setup_failure_);
  return code != 0 ? code : exit_code_;
}

void GtkShell::on_startup(GApplication* app, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  // Only the primary instance gets here: it lives until it is told to end, windows shown or not.
  g_application_hold(app);
  if (gdk_display_get_default() == nullptr || !GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    self->setup_failure_ = "no X11 display (Kestrova needs an X11 session or XWayland)";
    g_application_quit(app);
    return;
  }
  self->clipboard_.attach();
  // The windows and the start-up hook wait until the event loop turns.
  g_idle_add_full(G_PRIORITY_DEFAULT, on_loop_ready, self, nullptr);
}

int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  if (!g_application_command_line_get_is_remote(command_line)) return 0;
  int argc = 0;
  GStrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv.get()[i]);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  if (self->hooks_.on_second_instance) self->hooks_.on_second_instance(*self, std::move(args), cwd ? cwd : "");
  return 0;
}

// The tray icon comes first: the windows now, without their pages, then the start-up hook, and the icon shown
// once the hook has registered the hotkeys, so that a press as soon as the icon is there is heard. The web
// context, the views and their pages (most of the start's time) follow when the loop next turns; whatever
// reaches a window before its view waits for it.
gboolean GtkShell::on_loop_ready(gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  self->x11_hotkeys_ = std::make_unique<X11Hotkeys>(gdk_display_get_default());
  self->key_handover_ = std::make_unique<KeyHandover>(gdk_display_get_default(), *self->x11_hotkeys_);
  self->create_windows();
  if (self->hooks_.setup) {
    auto ok = self->hooks_.setup(*self);
    if (!ok) {
      // A failed start-up hook ends the program.
      end_fatally("start-up failed: " + ok.error(), kFatalExitCode, "");
    }
  }
  self->set_up_ = true;
  if (self->tray_) self->tray_->show();
  gdk_display_flush(gdk_display_get_default());
  g_debug("tray icon asked for");
  g_idle_add(on_windows_ready, self);
  return G_SOURCE_REMOVE;
}

gboolean GtkShell::on_windows_ready(gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  // Quit from the tray before the pages came: there is nothing to load them for.
  if (!self->exiting_) self->create_views();
  return G_SOURCE_REMOVE;
}

void GtkShell::create_windows() {
  // The windows carry the program's icon in every size there is, for the taskbars, switchers and window lists
  // that show them: each picks the size it draws instead of scaling one up.
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  for (const Icon& icon : context_->icons)
    if (GObjectPtr<GdkPixbuf> pixbuf(icon_pixbuf(icon)); pixbuf) icons.push_back(std::move(pixbuf));
  if (icons.empty())
    if (GObjectPtr<GdkPixbuf> pixbuf(icon_pixbuf(context_->icon)); pixbuf) icons.push_back(std::move(pixbuf));
  GList* list = nullptr;
  for (auto it = icons.rbegin(); it != icons.rend(); ++it) list = g_list_prepend(list, it->get());
  // The window list takes references of its own.
  if (list != nullptr) gtk_window_set_default_icon_list(list);
  g_list_free(list);

  // For the tests of a page let go: its window's keep time in seconds.
  if (const char* keep = std::getenv("KESTROVA_HIDDEN_PAGE_KEEP_S"); keep != nullptr && *keep != '\0')
    hidden_page_keep_s_ = static_cast<unsigned>(std::max(1L, std::strtol(keep, nullptr, 10)));

  GdkScreen* screen = gdk_screen_get_default();
  for (const WindowSpec& spec : context_->windows) {
    auto w = std::make_unique<Window>();
    w->label = spec.label;
    w->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_application_add_window(app_.get(), w->window);
    gtk_window_set_title(w->window, spec.title.c_str());
    gtk_window_set_default_size(w->window, spec.inner_size.width, spec.inner_size.height);
    if (spec.min_inner_size || spec.max_inner_size) {
      GdkGeometry geometry{};
      int hints = 0;
      if (spec.min_inner_size) {
        geometry.min_width = spec.min_inner_size->width;
        geometry.min_height = spec.min_inner_size->height;
        hints |= GDK_HINT_MIN_SIZE;
      }
      if (spec.max_inner_size) {
        geometry.max_width = spec.max_inner_size->width;
        geometry.max_height = spec.max_inner_size->height;
        hints |= GDK_HINT_MAX_SIZE;
      }
      gtk_window_set_geometry_hints(w->window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
    if (spec.centered) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
    // Without decorations the user has no edge to drag; GTK must still let the window grow, or it cannot
    // cover the screen when made full-screen.
    gtk_window_set_resizable(w->window, spec.resizable || !spec.decorations);
    gtk_window_set_decorated(w->window, spec.decorations);
    gtk_window_set_keep_above(w->window, spec.always_on_top);
    // A window no task list or switcher shows (the overlay) keeps the tray's one icon: with every size on it,
    // the overlay over pages of long texts did not take the keys typed at its first show.
    if (spec.skip_taskbar)
      if (GObjectPtr<GdkPixbuf> pixbuf(icon_pixbuf(context_->icon)); pixbuf) gtk_window_set_icon(w->window, pixbuf.get());
    gtk_window_set_skip_taskbar_hint(w->window, spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(w->window, spec.skip_taskbar);
    gtk_window_set_focus_on_map(w->window, spec.focus);
    gtk_window_set_accept_focus(w->window, spec.focusable);
    gtk_window_set_deletable(w->window, spec.closable);
    if (spec.transparent) {
      gtk_widget_set_visual(GTK_WIDGET(w->window), visual_for(screen, true));
      gtk_widget_set_app_paintable(GTK_WIDGET(w->window), TRUE);
    }
    if (spec.maximized) gtk_window_maximize(w->window);
    if (spec.fullscreen) gtk_window_fullscreen(w->window);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(w->window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(w->window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(w->window, "key-release-event", G_CALLBACK(on_key_release), this);
    // Before the view joins the window, so that this runs ahead of every other handler of the signal.
    g_signal_connect(w->window, "window-state-event", G_CALLBACK(keep_focused_look), nullptr);
    w->placement = std::make_unique<WindowPlacement>(w->window, spec, [this, label = spec.label](bool shown) {
      channel_->tell_shown(label, shown);
      Window* self = find(label);
      // Once the window is shown (parked at the latest): the engine takes no focus for a window hidden.
      if (self != nullptr && self->view != nullptr && !std::exchange(self->inactive_frame_kept, true))
        keep_frame_when_inactive(self->window, self->engine_focus);
    });
    g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_focus_change), this);
    g_signal_connect(w->window, "focus-out-event", G_CALLBACK(on_focus_change), this);
    // Realised but not mapped: the window exists, hidden, from the start.
    gtk_widget_realize(GTK_WIDGET(w->window));
    if (spec.visible) gtk_widget_show(GTK_WIDGET(w->window));
    w->uri = std::string(kAssetOrigin) + "/" + spec.page;
    w->takes_keys = spec.label != "main";
    channel_->add_page(w->label);
    if (spec.page_on_demand) channel_->set_dormant(w->label, true);
    else ++start_pages_;
    windows_.push_back(std::move(w));
  }
  g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
  g_debug("screen %s composited", gdk_screen_is_composited(screen) ? "is" : "is not");
}

// The engine itself is opened here, by the first of its calls (webkit_library.cpp).
void GtkShell::create_views() {
  web_context_.reset(webkit_web_context_new());
  webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  assets_->serve(web_context_.get());

  view_settings_.reset(webkit_settings_new());
  WebKitSettings* settings = view_settings_.get();
  // For working on the pages: KESTROVA_INSPECTOR=1 turns on WebKit's inspector ("Inspect Element" in a page's
  // context menu). Off unless asked for.
  const char* inspector = std::getenv("KESTROVA_INSPECTOR");
  const bool inspect = inspector != nullptr && *inspector != '\0' && std::string_view(inspector) != "0";
  webkit_settings_set_enable_developer_extras(settings, inspect ? TRUE : FALSE);
  if (inspect) g_debug("web inspector on");
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The pages' console joins our debug output under GLib's own switch (G_MESSAGES_DEBUG=kestrova).
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings, !g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, "kestrova"));

  auto add_script = [this](const std::string& source) {
    view_scripts_.emplace_back(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
                               webkit_user_script_unref);
  };
  add_script(std::string(bridge_user_script()));
  const Servers& servers = context_->servers;
  add_script(servers_user_script(servers.share_service, servers.share_address, servers.report_address,
                                 !context_->update_endpoints.empty()));
  // Without compositing the engine paints every frame of a transition in full on the page's main thread; the
  // pages draw their end states at once then (their styles read this mark).
  if (webkit_settings_get_hardware_acceleration_policy(settings) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
    add_script("document.documentElement.setAttribute('data-paint', 'software');");

  for (auto& w : windows_) {
    if (w->window == nullptr) continue;  // destroyed before its view was made
    // A window whose page is made at its show gets its view now, without a page: a view made at the show held
    // the page's load up by about a tenth of a second (the web process making its side of the view), and one
    // without a page holds about half a megabyte.
    if (w->placement->spec().page_on_demand && !w->page_wanted) {
      make_view(*w, false);
      continue;
    }
    make_view(*w);
    // Asked for ahead of its window (the tray's menu opened during the start), and not shown since.
    if (!w->placement->shown()) let_go_later(*w);
  }
  g_timeout_add_seconds(load_patience_s_, on_load_patience, this);
  g_debug("pages asked for");
}

void GtkShell::make_view(Window& w, bool with_page) {
  std::vector<WebKitUserScript*> scripts;
  for (const auto& script : view_scripts_) scripts.push_back(script.get());
  WebKitUserContentManager* content = channel_->content_for(w.label, scripts);

  // The first view starts the one web process; the others join it.
  WebKitWebView* related = nullptr;
  for (const auto& other : windows_)
    if (other->view != nullptr) related = other->view;
  GtkWidget* view_widget =
      related == nullptr
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(), "settings",
                                    view_settings_.get(), "user-content-manager", content, nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", view_settings_.get(),
                                    "user-content-manager", content, nullptr));
  w.view = WEBKIT_WEB_VIEW(view_widget);
  AssetScheme::guard(w.view, w.uri);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), this);
  keep_menu_off_navigation(w.view);
  watch_tooltips(w.view);
  g_signal_connect(w.view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
  g_signal_connect(w.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(w.view, "load-failed", G_CALLBACK(on_load_failed), this);
  if (w.placement->spec().transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  const FocusListeners before = focus_listeners(w.window);
  gtk_container_add(GTK_CONTAINER(w.window), view_widget);
  w.engine_focus = added_focus_listeners(before, w.window);
  gtk_widget_show(view_widget);
  // A focus asked for before the view was there.
  if (std::exchange(w.focus_waiting, false)) gtk_widget_grab_focus(view_widget);
  if (!with_page) return;
  channel_->attach_view(w.label, w.view);
  webkit_web_view_load_uri(w.view, w.uri.c_str());
}

// A page made on demand: now, or with the others if they are not made yet.
void GtkShell::make_page_on_demand(Window& w) {
  if (!w.placement->spec().page_on_demand || w.page_wanted) return;
  w.page_wanted = true;
  channel_->set_dormant(w.label, false);
  if (!web_context_) return;
  if (w.view == nullptr) {
    make_view(w);
  } else {
    channel_->attach_view(w.label, w.view);
    webkit_web_view_load_uri(w.view, w.uri.c_str());
  }
  g_timeout_add_seconds(load_patience_s_, on_load_patience, this);
}

// Made as the tray's menu opens, its page has loaded, and drawn all but its first frame, by the time the user
// picks the item: the window opens in a tenth of a second instead of a third or more. Not opened after all,
// it is let go as after a close.
void GtkShell::make_page_ahead(std::string_view label) {
  Window* w = find(label);
  if (w == nullptr || !w->placement->spec().page_on_demand || w->placement->shown()) return;
  if (!w->page_wanted) g_debug("page %s made ahead of its window", w->label.c_str());
  make_page_on_demand(*w);
  // Kept from this opening of the menu on, as long as after a close.
  let_go_later(*w);
}

// A page made on demand is let go a while after its window hides: a window opened again soon finds it as it
// was, and one left closed gives back what its document holds in the web process.
void GtkShell::let_go_later(Window& w) {
  if (!w.placement->spec().page_on_demand || w.view == nullptr || !w.page_wanted) return;
  if (w.let_go_timer != 0) g_source_remove(w.let_go_timer);
  struct Later {
    GtkShell* shell;
    std::string label;
  };
  auto later = std::make_unique<Later>(Later{this, w.label});
  w.let_go_timer = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, hidden_page_keep_s_,
      [](gpointer p) -> gboolean {
        auto* l = static_cast<Later*>(p);
        Window* hidden = l->shell->find(l->label);
        if (hidden == nullptr) return G_SOURCE_REMOVE;
        hidden->let_go_timer = 0;
        if (!hidden->placement->shown()) l->shell->let_go(*hidden);
        return G_SOURCE_REMOVE;
      },
      later.release(), [](gpointer p) { delete static_cast<Later*>(p); });
}

// A window mapped while its page is still being made has the engine wait on this thread for the web process
// to size the page's drawing (half a second, when a link came with it), and puts up a blank view, then the
// empty document, then the content: each a whole frame of a maximised window, painted in software before the
// next. So such a window is mapped once its page has put its content in the document (the page marks it; see
// when_content_ready), and its first frame is that content; a page that never marks it is shown after a bound.
void GtkShell::show_when_loaded(Window& w) {
  w.show_after_load = true;
  run_later(kShowAfterLoadBoundMs, [this, label = w.label, wait = ++w.show_waits] {
    if (Window* late = find(label); late != nullptr && late->show_waits == wait) show_loaded(*late);
  });
}

void GtkShell::show_loaded(Window& w) {
  if (!std::exchange(w.show_after_load, false)) return;
  w.placement->show();
  if (std::exchange(w.focus_after_drawing, false)) present(w);
}

void GtkShell::let_go(Window& w) {
  if (w.view == nullptr || !w.page_wanted) return;
  // Its page has long written its last edit (it writes within a second of one).
  channel_->set_dormant(w.label, true);
  GtkWidget* view = GTK_WIDGET(std::exchange(w.view, nullptr));
  gtk_widget_destroy(view);
  w.loaded = false;
  w.load_failed = false;
  w.process_gone = false;
  w.crashes.clear();
  w.engine_focus = {};
  w.inactive_frame_kept = false;
  w.page_wanted = false;
  w.content_ready = false;
  g_debug("page %s let go", w.label.c_str());
  // The next opening finds a view waiting, as the first did.
  make_view(w, false);
}

void GtkShell::on_composited_changed(GdkScreen* screen, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  g_debug("compositor %s", gdk_screen_is_composited(screen) ? "started" : "stopped");
  for (auto& w : self->windows_)
    if (w->window != nullptr) w->placement->refresh_visual();
}


GtkShell::Window* GtkShell::find(std::string_view label) {
  for (auto& w : windows_)
    if (w->label == label && w->window != nullptr) return w.get();
  return nullptr;
}

void GtkShell::listen(std::string_view event, std::function<void(const std::string&)> listener) {
  channel_->listen(event, std::move(listener));
}

std::expected<void, std::string> GtkShell::emit(std::string_view event, std::string payload_json) {
  return channel_->emit(event, std::move(payload_json));
}

bool GtkShell::handle_core_call(Call& call) { return hooks_.handler && hooks_.handler(call, *this); }

void GtkShell::call_updater(std::string cmd, Body body, std::function<void(Answer)> respond) {
  spawn_blocking([this, cmd = std::move(cmd), body = std::move(body), respond = std::move(respond)] {
    respond(update_service_->call(cmd, body));
  });
}

void GtkShell::snapshot(std::string_view label, const Body& body, std::function<void(Answer)> respond) {
  Window* w = find(label);
  if (w == nullptr || w->view == nullptr) return respond(std::unexpected(std::string("unknown window")));
  PageRect rect;
  for (auto [key, field] : {std::pair{"x", &rect.x}, {"y", &rect.y}, {"width", &rect.width}, {"height", &rect.height}}) {
    auto value = arg_position(body, kSnapshotCommand, key);
    if (!value) return respond(std::unexpected(value.error()));
    *field = *value;
  }
  snapshot_page(w->view, rect, std::move(respond));
}

Answer GtkShell::start_dragging(std::string_view label) {
  Window* w = find(label);
  if (w == nullptr) return std::unexpected(std::string("unknown window"));
  // The window manager moves the window from where the pointer is now until the button comes up.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w->window)));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected("No pointer to drag the window with");
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
  return "null";
}

Answer GtkShell::restart() {
  // A link the first start was given has been delivered: the new program starts without it.
  auto started = spawn_after_exit(program_, restart_arguments(program_args_, context_->url_schemes));
  if (!started) return std::unexpected(started.error());
  // The new program starts once this one has ended and let go of its single-instance name.
  exit(0);
  return "null";
}

std::expected<void, std::string> GtkShell::with_window(std::string_view label,
                                                      const std::function<void(Window&)>& op) {
  std::expected<void, std::string> result;
  run_on_main([&] {
    Window* w = find(label);
    if (w == nullptr) {
      result = std::unexpected("window not found: " + std::string(label));
      return;
    }
    op(*w);
  });
  return result;
}

std::expected<void, std::string> GtkShell::show_window(std::string_view label) {
  return with_window(label, [&](Window& w) {
    if (w.let_go_timer != 0) g_source_remove(std::exchange(w.let_go_timer, 0));
    make_page_on_demand(w);
    g_debug("window %s shown%s", w.label.c_str(), w.view == nullptr ? " before its page" : "");
    if (w.placement->spec().page_on_demand && !w.content_ready) {
      if (!w.show_after_load) show_when_loaded(w);
      return;
    }
    // A tooltip waits for the user's pointer to move: the window may appear under one resting on a title.
    quiet_tooltips(w.view);
    w.placement->show();
    // Its page loaded but is not drawing ahead yet (the other pages are still loading): it draws now.
    if (w.placement->show_waiting() && w.view != nullptr && w.loaded && w.placement->may_draw_ahead())
      begin_prepaint(w);
  });
}

std::expected<void, std::string> GtkShell::hide_window(std::string_view label) {
  return with_window(label, [&](Window& w) {
    // Typed into an overlay that went away before its page took them.
    w.held_keys.clear();
    end_key_handover(w);
    leave_pointer(w.view);
    quiet_tooltips(w.view);
    w.focus_after_drawing = false;
    w.show_after_load = false;
    w.placement->hide();
    let_go_later(w);
  });
}

void GtkShell::end_key_handover(Window& w) {
  if (key_handover_ && key_handover_->window() == gtk_widget_get_window(GTK_WIDGET(w.window))) key_handover_->end();
}

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  return with_window(label, [&](Window& w) {
    // With the time of the user's action the window manager lets the window take the focus; the keys typed
    // next go to the page. The overlay is typed at right away (a hint letter while the hotkey is held), so
    // until the focus arrives its keys are handed over.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
    bool handover = label == "main" && key_handover_ && gdk_window != nullptr && w.placement->awaits_focus();
    if (label == "main") focus_return_.cancel();
    // Presenting would map it before its page has drawn; the keys typed meanwhile are handed over all the same.
    if (w.placement->show_waiting() || w.show_after_load) w.focus_after_drawing = true;
    else present(w);
    if (handover) key_handover_->hand_keys_to(gdk_window);
  });
}

void GtkShell::present(Window& w) {
  w.placement->focus_given();
  gtk_window_present_with_time(w.window, user_time(w.window));
  if (w.view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(w.view));
  else w.focus_waiting = true;
}

std::expected<void, std::string> GtkShell::unminimize_window(std::string_view label) {
  return with_window(label, [](Window& w) { gtk_window_deiconify(w.window); });
}

std::expected<void, std::string> GtkShell::maximize_window(std::string_view label) {
  return with_window(label, [](Window& w) { gtk_window_maximize(w.window); });
}

std::expected<bool, std::string> GtkShell::is_window_visible(std::string_view label) {
  std::expected<bool, std::string> result = false;
  run_on_main([&] {
    Window* w = find(label);
    if (w == nullptr) result = std::unexpected("window not found: " + std::string(label));
    else result = w->placement->shown();
  });
  return result;
}

bool GtkShell::has_window(std::string_view label) {
  // Our own close requests only hide a window, but a window may still be destroyed: it then no longer exists.
  bool found = false;
  run_on_main([&] { found = find(label) != nullptr; });
  return found;
}

std::expected<void, std::string> GtkShell::close_window(std::string_view label) {
  return with_window(label, [&](Window& w) {
    // Its page may be the one asking, and its call is answered first: the window and its view go (on_destroy)
    // once the loop turns.
    GtkWidget* window = GTK_WIDGET(w.window);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer p) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(p));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(window), g_object_unref);
    g_debug("window %s closed", std::string(label).c_str());
  });
}

std::expected<void, std::string> GtkShell::set_borderless_fullscreen(std::string_view label) {
  return with_window(label, [&](Window& w) {
    w.placement->make_full_screen();
  });
}

std::expected<void, std::string> GtkShell::on_window_event(std::string_view label, WindowEventHandler handler) {
  return with_window(label, [&](Window& w) { w.event_handlers.push_back(std::move(handler)); });
}

GtkShell::Window* GtkShell::find(GtkWidget* window) {
  for (auto& w : windows_)
    if (w->window != nullptr && GTK_WIDGET(w->window) == window) return w.get();
  return nullptr;
}

void GtkShell::deliver(Window& w, WindowEvent& event) {
  // A handler may be added while the events are delivered; the list is copied first.
  std::vector<WindowEventHandler> handlers = w.event_handlers;
  try {
    for (auto& h : handlers) h(event);
  } catch (const std::exception& e) {
    // A broken invariant on the main thread ends the program.
    end_fatally(e.what());
  }
}

gboolean GtkShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  Window* w = self->find(widget);
  if (w == nullptr) return FALSE;
  WindowEvent event{WindowEventKind::close_requested};
  self->deliver(*w, event);
  return event.prevent_close ? TRUE : FALSE;
}

void GtkShell::on_destroy(GtkWidget* widget, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  Window* w = self->find(widget);
  if (w == nullptr) return;
  self->end_key_handover(*w);
  if (w->let_go_timer != 0) g_source_remove(std::exchange(w->let_go_timer, 0));
  // The view goes with its window; nothing may reach either from here on.
  w->window = nullptr;
  w->view = nullptr;
  self->channel_->page_gone(w->label);
}


gboolean GtkShell::on_key_press(GtkWidget* widget, GdkEventKey* key, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  Window* w = self->find(widget);
  if (w == nullptr) return FALSE;
  // The page closes what Escape closes; one the engine already holds for stalled cannot, nor one whose script
  // keeps it busy (it gets the key, and is asked whether it answers). That is asked at the press, also for a
  // key held for a page still drawing, so a page that never draws lets Escape through as well.
  if (key->keyval == GDK_KEY_Escape && w->view != nullptr && !self->replaying_keys_) {
    auto unanswered = [self, label = w->label] {
      Window* now = self->find(label);
      if (now == nullptr) return;
      WindowEvent event{WindowEventKind::escape_on_unresponsive_page};
      self->deliver(*now, event);
    };
    if (!self->page_answers(*w)) {
      unanswered();
      return TRUE;
    }
    self->when_page_silent(w->label, kPageAnswerBound, std::move(unanswered));
  }
  return self->hold_key(*w, key) ? TRUE : FALSE;
}

// While one of our windows has the focus, the release of a held hotkey reaches it as a key event: the hold
// ends here rather than at the release thread's next look. The page still gets the key.
gboolean GtkShell::on_key_release(GtkWidget* widget, GdkEventKey* key, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  if (self->x11_hotkeys_ && !self->replaying_keys_) self->x11_hotkeys_->key_released(key->hardware_keycode);
  Window* w = self->find(widget);
  return w != nullptr && self->hold_key(*w, key) ? TRUE : FALSE;
}

gboolean GtkShell::on_focus_change(GtkWidget* widget, GdkEventFocus* focus, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  Window* w = self->find(widget);
  if (w == nullptr) return FALSE;
  // The focus moved: a handover waiting for it may end.
  if (self->key_handover_ && self->key_handover_->window() == gtk_widget_get_window(GTK_WIDGET(w->window)))
    self->key_handover_->check();
  WindowEvent event{focus->in ? WindowEventKind::focus_gained : WindowEventKind::focus_lost};
  self->deliver(*w, event);
  return FALSE;
}

std::uint32_t GtkShell::user_time(GtkWindow* window) {
  if (std::uint32_t t = gtk_get_current_event_time(); t != 0) return t;
  if (x11_hotkeys_)
    if (std::uint32_t t = x11_hotkeys_->press_being_handled(); t != 0) return t;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk_window != nullptr ? gdk_x11_get_server_time(gdk_window) : 0;
}

std::expected<void, std::string> GtkShell::MainThreadHotkeys::register_hotkey(const KeyCombination& combination,
                                                                               HotkeyHandler handler) {
  std::expected<void, std::string> result;
  run_on_main([&] {
    if (!shell_.x11_hotkeys_) result = std::unexpected(std::string("the global hotkey service is not running"));
    else result = shell_.x11_hotkeys_->register_hotkey(combination, std::move(handler));
  });
  return result;
}

std::expected<void, std::string> GtkShell::MainThreadHotkeys::unregister_all() {
  std::expected<void, std::string> result;
  run_on_main([&] {
    if (shell_.x11_hotkeys_) result = shell_.x11_hotkeys_->unregister_all();
  });
  return result;
}

HotkeyService& GtkShell::hotkeys() { return hotkeys_; }

std::optional<NativeWindow> GtkShell::foreground_window() {
  std::optional<NativeWindow> window;
  run_on_main([&] {
    window = active_window(gdk_display_get_default());
    // A window manager may leave a hidden window of ours active: never a window to go back to, the one the
    // focus last went back to is.
    if (window && is_own_window(*window)) window = focus_return_.last_window();
  });
  return window;
}

bool GtkShell::is_own_window(NativeWindow id) {
  for (const auto& w : windows_) {
    GdkWindow* gdk_window = w->window != nullptr ? gtk_widget_get_window(GTK_WIDGET(w->window)) : nullptr;
    if (gdk_window != nullptr && GDK_WINDOW_XID(gdk_window) == id) return true;
  }
  return false;
}

std::expected<void, std::string> GtkShell::bring_to_foreground(NativeWindow window) {
  run_on_main([&] {
    std::uint32_t time = 0;
    if (Window* main = find("main")) time = user_time(main->window);
    focus_return_.start(gdk_display_get_default(), window, time);
  });
  return {};
}

std::expected<void, std::string> GtkShell::create_tray(TraySpec spec) {
  std::expected<void, std::string> result;
  run_on_main([&] {
    std::vector<std::string> opened;
    for (const TrayMenuItem& item : spec.menu)
      if (!item.window.empty()) opened.push_back(item.window);
    auto tray = Tray::create(std::move(spec), context_->icon, [this, opened = std::move(opened)] {
      for (const std::string& label : opened) make_page_ahead(label);
    });
    if (!tray) {
      result = std::unexpected(tray.error());
      return;
    }
    tray_ = std::move(*tray);
    // Made during the start-up hook, it is shown once the hook is done (on_loop_ready).
    if (set_up_) tray_->show();
    // A desktop without a system tray (GNOME, a bare window manager) never shows the icon: said once, with
    // the ways that are left.
    tray_->say_if_not_embedded_after(kTrayWaitSeconds, kNoTrayText);
  });
  return result;
}

bool GtkShell::tray_shown() {
  bool shown = false;
  run_on_main([&] { shown = tray_ && tray_->embedded(); });
  return shown;
}

std::optional<std::string> GtkShell::program_for_file(const std::string& path) {
  return default_program_for(path);
}

std::expected<void, std::string> GtkShell::register_url_schemes() {
  return platform::register_url_schemes(*context_);
}

void GtkShell::exit(int code) {
  run_on_main([&] {
    exit_code_ = code;
    // The icon goes at once; the menu that may be calling here stays until the process ends.
    if (tray_) tray_->hide();
    if (exiting_) return;
    exiting_ = true;
    // Every page first writes what it still holds (the settings window's edit of its last 300 ms) and the
    // program ends once they have answered, or at the deadline (a hung page is not waited for).
    exit_cancellable_.reset(g_cancellable_new());
    const std::string_view script = before_exit_script();
    for (WebKitWebView* view : channel_->started_views()) {
      ++exit_flushes_;
      webkit_web_view_call_async_javascript_function(view, script.data(), static_cast<gssize>(script.size()),
                                                     nullptr, nullptr, nullptr, exit_cancellable_.get(),
                                                     on_page_flushed, this);
    }
    g_debug("ending: %d pages write what they hold", exit_flushes_);
    if (exit_flushes_ == 0) finish_exit();
    else exit_deadline_ = g_timeout_add(kExitDeadlineMs, on_exit_deadline, this);
  });
}

void GtkShell::on_page_flushed(GObject* view, GAsyncResult* result, gpointer p) {
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (error != nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // Cancelled once the program has been told to end; the shell may be gone by then.
    if (cancelled) return;
  }
  auto* self = static_cast<GtkShell*>(p);
  if (--self->exit_flushes_ == 0) self->finish_exit();
}

gboolean GtkShell::on_exit_deadline(gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  self->exit_deadline_ = 0;
  g_debug("ending: %d pages did not answer in time", self->exit_flushes_);
  self->finish_exit();
  return G_SOURCE_REMOVE;
}

void GtkShell::finish_exit() {
  if (quit_asked_) return;
  quit_asked_ = true;
  if (exit_deadline_ != 0) g_source_remove(std::exchange(exit_deadline_, 0));
  g_cancellable_cancel(exit_cancellable_.get());
  g_application_quit(G_APPLICATION(app_.get()));
}

HttpClient& GtkShell::http() { return http_; }

SecretStore& GtkShell::secrets() { return secrets_; }

void GtkShell::spawn_task(std::function<void()> task) { workers_->post(std::move(task)); }

void GtkShell::spawn_blocking(std::function<void()> work) { blocking_->post(std::move(work)); }

void GtkShell::run_later(unsigned delay_ms, std::function<void()> work) {
  // Owned by the timeout from here, and freed by its destroy notify.
  auto* held = std::make_unique<std::function<void()>>(std::move(work)).release();
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace kestrova::platform
