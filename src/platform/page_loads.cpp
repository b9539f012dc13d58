// The pages' loading and their web process's life: a page that never loads, or whose process goes down, is
// loaded again (within a limit in time, never for good), and a full-screen page is drawn ahead of its first show.
#define G_LOG_DOMAIN "kestrova"

#include "platform/gtk_shell.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/main_thread.hpp"
// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova::platform {

namespace {

// The mark on the address of a page loaded again after a crash: the page says its last edit may be lost.
constexpr std::string_view kAfterCrashMark = "#after-crash";

// A page whose web process goes down is loaded again at once at most this often in this time; past that its
// load waits until the oldest of those crashes is out of the time, so that no count of crashes leaves it dead.
constexpr std::size_t kMaxPageReloads = 5;
constexpr gint64 kCrashWindowUs = 30 * G_USEC_PER_SEC;

void when_content_ready(WebKitWebView* view, GAsyncReadyCallback done, gpointer data);

}  // namespace

// Now and then (on a busy machine, a few starts in a hundred) the engine never loads the pages it was given:
// their loads do not start or do not end, and the web process is gone without a word. Loading them again
// brings them; a slow page that was merely still loading starts over, with twice the patience the next time.
gboolean GtkShell::on_load_patience(gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  bool waiting = false;
  for (auto& w : self->windows_)
    if (!w->loaded && w->view != nullptr && (!w->placement->spec().page_on_demand || w->page_wanted)) {
      g_debug("page %s not loaded after %u s; loading it again", w->uri.c_str(), self->load_patience_s_);
      webkit_web_view_load_uri(w->view, w->uri.c_str());
      waiting = true;
    }
  if (waiting && self->load_patience_s_ < 60) {
    self->load_patience_s_ *= 2;
    g_timeout_add_seconds(self->load_patience_s_, on_load_patience, self);
  }
  return G_SOURCE_REMOVE;
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  Window* w = nullptr;
  for (auto& each : self->windows_)
    if (each->view == view) w = each.get();
  if (w == nullptr) return;
  if (event == WEBKIT_LOAD_STARTED) w->load_failed = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    w->process_gone = false;
    w->content_ready = false;
    self->channel_->new_document(w->label);
  }
  // A load that failed, or that the next one replaced, ends here too: only a document that loaded counts.
  if (event != WEBKIT_LOAD_FINISHED || w->load_failed) return;
  if (!w->takes_keys) self->watch_for_keys(*w);
  if (w->placement->spec().page_on_demand) when_content_ready(w->view, on_content_ready, self);
  g_debug("page loaded: %s", webkit_web_view_get_uri(view));
  if (!std::exchange(w->loaded, true) && !w->placement->spec().page_on_demand &&
      ++self->pages_loaded_ == self->start_pages_)
    g_debug("all pages loaded");
  // The drawing ahead waits for every page of the start, so that it takes nothing from their loads; once it
  // runs, it goes on by itself and holds nothing up.
  if (self->pages_loaded_ == self->start_pages_) self->begin_prepaints();
  // A window shown before its page had drawn draws at once.
  else if (w->placement->show_waiting() && w->placement->may_draw_ahead()) self->begin_prepaint(*w);
}

gboolean GtkShell::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  for (auto& w : self->windows_)
    if (w->view == view) w->load_failed = true;
  g_debug("page did not load: %s: %s", uri, error != nullptr ? error->message : "");
  // No error page: the page is loaded again (on_load_patience, on_web_process_terminated).
  return TRUE;
}

namespace {

// Until the page has marked the document drawn (or given up loading), then `frames` frames more; a page that
// never marks it is taken as drawn after a few seconds. The overlay's page takes keys at the mark (its key
// handler is in place by then), and what it shows is on screen two frames later.
constexpr const char* kWaitForDrawn = R"(
  return await new Promise((resolve) => {
    const start = performance.now();
    const settle = (n) => (n === 0 ? resolve(true) : requestAnimationFrame(() => settle(n - 1)));
    const look = () => {
      if (document.documentElement.hasAttribute("data-overlay-drawn") || performance.now() - start > 5000)
        settle(frames);
      else setTimeout(look, 10);
    };
    look();
  });
)";

void when_drawn(WebKitWebView* view, int frames, GAsyncReadyCallback done, gpointer data) {
  GVariant* arguments = g_variant_new_parsed("{'frames': <%i>}", frames);
  webkit_web_view_call_async_javascript_function(view, kWaitForDrawn, -1, arguments, nullptr, nullptr, nullptr, done,
                                                 data);
}

// Until the page has marked its content in the document (the settings page does once it has its
// configuration). Without a mutation observer it would have to look on timers, which a hidden page may have
// slowed down.
constexpr const char* kWaitForContent = R"(
  return await new Promise((resolve) => {
    const root = document.documentElement;
    if (root.hasAttribute("data-content-ready")) return resolve(true);
    new MutationObserver((_, seen) => {
      if (!root.hasAttribute("data-content-ready")) return;
      seen.disconnect();
      resolve(true);
    }).observe(root, { attributes: true, attributeFilter: ["data-content-ready"] });
  });
)";

void when_content_ready(WebKitWebView* view, GAsyncReadyCallback done, gpointer data) {
  webkit_web_view_call_async_javascript_function(view, kWaitForContent, -1, nullptr, nullptr, nullptr, nullptr, done,
                                                 data);
}

// The most keys held for a page; beyond them keys are dropped.
constexpr std::size_t kMaxHeldKeys = 100;

}  // namespace

// The overlay is shown, and typed at, from the first moments of a start (a tray click, a hint letter typed
// with the press): keys that come before its page can take them are kept and given to it once it can, rather
// than lost, so that the first Escape after a tray show closes it.
bool GtkShell::hold_key(Window& w, GdkEventKey* key) {
  if (w.takes_keys) return false;
  if (w.held_keys.size() < kMaxHeldKeys) w.held_keys.emplace_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(key)));
  return true;
}

void GtkShell::watch_for_keys(Window& w) {
  when_drawn(w.view, 0, on_takes_keys, this);
}

void GtkShell::on_takes_keys(GObject* view, GAsyncResult* result, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  // A page that went down meanwhile holds nothing more either: its next load takes the keys.
  if (error != nullptr) g_error_free(error);
  for (auto& w : self->windows_) {
    if (GTK_WIDGET(w->view) != GTK_WIDGET(view) || w->takes_keys || w->window == nullptr) continue;
    w->takes_keys = true;
    std::vector<GdkEventPtr> held = std::move(w->held_keys);
    w->held_keys.clear();
    g_debug("page %s takes keys (%zu held for it)", w->label.c_str(), held.size());
    self->replaying_keys_ = true;
    for (const GdkEventPtr& key : held) gtk_widget_event(GTK_WIDGET(w->window), key.get());
    self->replaying_keys_ = false;
  }
}

// A full-screen page shown for the first time would be laid out, its pictures decoded and its fonts
// loaded only then, under the user's eyes. So it is parked at start (see park), where its page draws once.
void GtkShell::begin_prepaints() {
  for (auto& w : windows_)
    if (w->view != nullptr && w->loaded && w->placement->may_draw_ahead()) begin_prepaint(*w);
}

void GtkShell::begin_prepaint(Window& w) {
  w.placement->draw_ahead();
  when_drawn(w.view, 2, on_prepainted, this);
}

void GtkShell::on_content_ready(GObject* view, GAsyncResult* result, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  // A document replaced meanwhile (a crash, a load again) asks anew as it loads; the bound shows it otherwise.
  if (error != nullptr) {
    g_error_free(error);
    return;
  }
  for (auto& w : self->windows_) {
    if (GTK_WIDGET(w->view) != GTK_WIDGET(view)) continue;
    w->content_ready = true;
    self->show_loaded(*w);
  }
}

void GtkShell::on_prepainted(GObject* view, GAsyncResult* result, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  GError* error = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error));
  if (error != nullptr) {
    g_debug("drawing ahead of the first show: %s", error->message);
    g_error_free(error);
  }
  for (auto& w : self->windows_)
    if (GTK_WIDGET(w->view) == GTK_WIDGET(view) && w->placement->drawn_ahead()) {
      g_debug("drawn ahead of the first show: %s", webkit_web_view_get_uri(w->view));
      if (std::exchange(w->focus_after_drawing, false)) self->present(*w);
    }
}

bool GtkShell::page_answers(const Window& w) const {
  // A page still to be made has not stalled: what is sent to it waits for it.
  return w.view == nullptr || (!w.process_gone && webkit_web_view_get_is_web_process_responsive(w.view) != FALSE);
}

namespace {

// One question to a page: settled by its answer or by the deadline, whichever comes first, and freed when both
// have had their turn (main thread only).
struct PageQuestion {
  std::function<void()> then;  // run when the deadline comes first, or the page cannot answer
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  gint64 asked_at = g_get_monotonic_time();
  bool settled = false;
  int turns_left = 2;
};

void end_turn(PageQuestion* q) {
  if (--q->turns_left == 0) delete q;
}

void on_page_answer(GObject* view, GAsyncResult* result, gpointer p) {
  auto* q = static_cast<PageQuestion*>(p);
  GError* raw = nullptr;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
  GErrorPtr error(raw);
  // A page whose process went down meanwhile cannot answer either.
  if (!std::exchange(q->settled, true)) {
    if (error) q->then();
    else g_debug("the page answered in %lld ms", static_cast<long long>((g_get_monotonic_time() - q->asked_at) / 1000));
  }
  end_turn(q);
}

gboolean on_page_deadline(gpointer p) {
  auto* q = static_cast<PageQuestion*>(p);
  if (!std::exchange(q->settled, true)) {
    g_debug("the page did not answer in time");
    g_cancellable_cancel(q->cancellable.get());
    q->then();
  }
  end_turn(q);
  return G_SOURCE_REMOVE;
}

}  // namespace

// The question runs in the page's own thread of scripts, behind whatever the page is doing: a script that
// never ends (a busy loop) leaves it unanswered as surely as a stopped process.
void GtkShell::when_page_silent(std::string_view label, std::chrono::milliseconds bound, std::function<void()> then) {
  post_to_main([this, label = std::string(label), bound, then = std::move(then)]() mutable {
    Window* w = find(label);
    if (w == nullptr || w->view == nullptr) return;
    if (!page_answers(*w)) {
      then();
      return;
    }
    auto* q = std::make_unique<PageQuestion>().release();
    q->then = std::move(then);
    webkit_web_view_call_async_javascript_function(w->view, "return 0;", -1, nullptr, nullptr, nullptr,
                                                   q->cancellable.get(), on_page_answer, q);
    g_timeout_add(static_cast<guint>(bound.count()), on_page_deadline, q);
  });
}

void GtkShell::on_responsiveness(GObject* view, GParamSpec*, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  const bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE;
  for (auto& w : self->windows_) {
    if (w->view != WEBKIT_WEB_VIEW(view)) continue;
    g_debug("page %s %s", w->label.c_str(), responsive ? "responsive again" : "unresponsive");
    if (responsive) return;
    WindowEvent event{WindowEventKind::page_unresponsive};
    self->deliver(*w, event);
    return;
  }
}

void GtkShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "went over its memory limit"
                                                                          : "was ended";
  g_debug("web process %s: %s", why, webkit_web_view_get_uri(view));
  // Its window would stay blank until the program starts again: the page is loaded afresh, though not in a
  // tight loop for a page that takes its process down each time.
  for (auto& w : self->windows_) {
    if (w->view != view) continue;
    w->process_gone = true;
    // A view still waiting for its page has nothing to load again: its page's load, when it comes, starts the
    // view's process anew.
    if (w->placement->spec().page_on_demand && !w->page_wanted) continue;
    const gint64 now = g_get_monotonic_time();
    std::erase_if(w->crashes, [now](gint64 t) { return now - t >= kCrashWindowUs; });
    w->crashes.push_back(now);
    if (w->crashes.size() <= kMaxPageReloads) {
      webkit_web_view_load_uri(view, (w->uri + std::string(kAfterCrashMark)).c_str());
      continue;
    }
    const auto wait_ms = static_cast<unsigned>((w->crashes.front() + kCrashWindowUs - now) / 1000 + 1);
    g_debug("page %s: %zu crashes in %lld s; loading it again in %u ms", w->label.c_str(), w->crashes.size(),
            static_cast<long long>(kCrashWindowUs / G_USEC_PER_SEC), wait_ms);
    self->run_later(wait_ms, [self, label = w->label] {
      Window* again = self->find(label);
      if (again != nullptr && again->view != nullptr && again->process_gone)
        webkit_web_view_load_uri(again->view, (again->uri + std::string(kAfterCrashMark)).c_str());
    });
  }
}

}  // namespace kestrova::platform
