#define G_LOG_DOMAIN "kestrova"

#include "platform/page_view.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova::platform {

namespace {

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // The engine's menu stays, but without navigation: a reload would start the page afresh while the core
  // holds its state (the overlay pinned, a dialog open).
  GList* items = webkit_context_menu_get_items(menu);
  std::vector<WebKitContextMenuItem*> drop;
  unsigned navigation = 0;
  bool separator_before = true;  // a separator at the top, or after another, goes too
  for (GList* i = items; i != nullptr; i = i->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(i->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        drop.push_back(item);
        ++navigation;
        break;
      default:
        if (webkit_context_menu_item_is_separator(item)) {
          if (separator_before) drop.push_back(item);
          separator_before = true;
        } else {
          separator_before = false;
        }
    }
  }
  for (WebKitContextMenuItem* item : drop) webkit_context_menu_remove(menu, item);
  // A separator left at the end goes as well; an empty menu is not shown.
  if (guint n = webkit_context_menu_get_n_items(menu); n > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, n - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
  const guint left = webkit_context_menu_get_n_items(menu);
  g_debug("context menu: %u navigation items taken out, %u left", navigation, left);
  return left == 0 ? TRUE : FALSE;
}

// Whether the view's tooltips wait for the pointer to move, and where the pointer was first seen meanwhile.
struct TooltipHold {
  bool held = false;
  bool seen = false;
  double x = 0;
  double y = 0;
};
constexpr const char* kTooltipHold = "kestrova-tooltip-hold";

TooltipHold* tooltip_hold(GtkWidget* view) {
  return static_cast<TooltipHold*>(g_object_get_data(G_OBJECT(view), kTooltipHold));
}

void hold_tooltips(GtkWidget* view) {
  TooltipHold* hold = tooltip_hold(view);
  if (hold == nullptr) return;
  *hold = TooltipHold{.held = true};
  // Asked again now, the tooltip on screen is taken down (the handler below answers none).
  gtk_widget_trigger_tooltip_query(view);
}

// Before the engine's own handler: while held, no tooltip is asked of it.
gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  TooltipHold* hold = tooltip_hold(view);
  if (hold != nullptr && hold->held) g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

gboolean on_pointer_motion(GtkWidget* view, GdkEventMotion* event, gpointer) {
  TooltipHold* hold = tooltip_hold(view);
  if (hold == nullptr || !hold->held) return FALSE;
  // The first report may come from the window appearing under the pointer, not from the user's hand.
  if (!std::exchange(hold->seen, true)) {
    hold->x = event->x_root;
    hold->y = event->y_root;
  } else if (std::abs(event->x_root - hold->x) >= 1 || std::abs(event->y_root - hold->y) >= 1) {
    hold->held = false;
  }
  return FALSE;
}

// A key changes what lies under a resting pointer (a hint letter, another page).
gboolean on_key_press(GtkWidget* view, GdkEventKey*, gpointer) {
  hold_tooltips(view);
  return FALSE;
}

}  // namespace

void watch_tooltips(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kTooltipHold, std::make_unique<TooltipHold>().release(),
                         [](gpointer hold) { std::unique_ptr<TooltipHold>(static_cast<TooltipHold*>(hold)); });
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_pointer_motion), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

void quiet_tooltips(WebKitWebView* view) {
  if (view != nullptr) hold_tooltips(GTK_WIDGET(view));
}

void keep_menu_off_navigation(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

// The pointer leaves the page as its window goes: the page forgets what it was over, tooltip and hover, so
// that neither is back under a still pointer when the window shows another page.
void leave_pointer(WebKitWebView* view) {
  if (view == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(view))) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  if (window == nullptr) return;
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> leave(gdk_event_new(GDK_LEAVE_NOTIFY), gdk_event_free);
  // The event holds its own reference to the window, which gdk_event_free gives back.
  leave->crossing.window = GDK_WINDOW(g_object_ref(window));
  leave->crossing.send_event = TRUE;
  leave->crossing.time = GDK_CURRENT_TIME;
  leave->crossing.x = -1;
  leave->crossing.y = -1;
  leave->crossing.mode = GDK_CROSSING_NORMAL;
  leave->crossing.detail = GDK_NOTIFY_ANCESTOR;
  gdk_event_set_device(leave.get(), gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_widget_event(GTK_WIDGET(view), leave.get());
}

namespace {

// A signal's listeners on an object, by their ids; none is left blocked.
std::vector<gulong> listeners_of(gpointer object, const char* signal) {
  const guint id = g_signal_lookup(signal, G_OBJECT_TYPE(object));
  std::vector<gulong> found;
  constexpr auto unblocked = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
  while (gulong handler = g_signal_handler_find(object, unblocked, id, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_block(object, handler);
    found.push_back(handler);
  }
  for (gulong handler : found) g_signal_handler_unblock(object, handler);
  return found;
}

std::vector<gulong> added(const std::vector<gulong>& before, const std::vector<gulong>& now) {
  std::vector<gulong> result;
  for (gulong handler : now)
    if (std::find(before.begin(), before.end(), handler) == before.end()) result.push_back(handler);
  return result;
}

gboolean stop_focus_in(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

}  // namespace

FocusListeners focus_listeners(GtkWindow* window) {
  return {listeners_of(window, "focus-in-event"), listeners_of(window, "focus-out-event")};
}

FocusListeners added_focus_listeners(const FocusListeners& before, GtkWindow* window) {
  const FocusListeners now = focus_listeners(window);
  return {added(before.in, now.in), added(before.out, now.out)};
}

void keep_frame_when_inactive(GtkWindow* window, const FocusListeners& engine) {
  if (engine.in.empty() || engine.out.empty()) {
    g_debug("the engine does not listen to its window's focus: its frame is not kept");
    return;
  }
  for (gulong handler : engine.out) g_signal_handler_block(window, handler);
  // The engine hears the window gain the focus once, alone: every other listener is held and GTK's own
  // handling stopped, so that neither the window nor the core takes it for a real focus.
  std::vector<gulong> others = added(engine.in, listeners_of(window, "focus-in-event"));
  for (gulong handler : others) g_signal_handler_block(window, handler);
  const gulong stop = g_signal_connect(window, "focus-in-event", G_CALLBACK(stop_focus_in), nullptr);
  std::unique_ptr<GdkEvent, decltype(&gdk_event_free)> event(gdk_event_new(GDK_FOCUS_CHANGE), gdk_event_free);
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)))
    event->focus_change.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->focus_change.in = TRUE;
  event->focus_change.send_event = TRUE;
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "focus-in-event", event.get(), &handled);
  g_signal_handler_disconnect(window, stop);
  for (gulong handler : others) g_signal_handler_unblock(window, handler);
  g_debug("frame kept while the window is not active");
}

}  // namespace kestrova::platform
