#define G_LOG_DOMAIN "kestrova"

#include "platform/page_view.hpp"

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

}  // namespace kestrova::platform
