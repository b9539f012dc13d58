// The pages' end of the bridge (platform/bridge.hpp has the wire): one record per window's page, the calls as
// they come (in parts, with held records), their checks and routes, the "plugin:" services of the shell, and
// the events, to the core's own listeners and to the pages. Main thread, except where a method says not.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_context.hpp"
#include "app/dispatcher.hpp"
#include "lib/held_records.hpp"
#include "platform/bridge.hpp"
#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

// What the channel asks of the shell that holds the windows.
class PageHost {
 public:
  // The core's own commands; false when the core does not know the name. From any thread.
  virtual bool handle_core_call(Call& call) = 0;
  // A call of the update service, which blocks: answered from a worker.
  virtual void call_updater(std::string cmd, Body body, std::function<void(Answer)> respond) = 0;
  // The window manager moves the page's window with the pointer until the button comes up.
  virtual Answer start_dragging(std::string_view label) = 0;
  // The program starts again, without the link the first start was given.
  virtual Answer restart() = 0;
  // A part of the page as its view has drawn it (platform/page_snapshot.hpp), answered once it is taken.
  virtual void snapshot(std::string_view label, const Body& body, std::function<void(Answer)> respond) = 0;

 protected:
  ~PageHost() = default;
};

class PageChannel {
 public:
  PageChannel(const AppContext& context, PageHost& host) : context_(context), host_(host) {}
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  // A window's page, from the window's making on: what is sent to it waits for its first call.
  void add_page(std::string label);
  // The channel's end in the page's view-to-be, with the document-start scripts.
  WebKitUserContentManager* content_for(std::string_view label, std::span<WebKitUserScript* const> scripts);
  void attach_view(std::string_view label, WebKitWebView* view);
  // A new document of the view: it listens to nothing and holds nothing until its first call.
  void new_document(std::string_view label);
  // Its window is destroyed: nothing reaches it from here on.
  void page_gone(std::string_view label);
  // A page with no view and none on its way (made on demand, or let go) is dormant: what is sent to it is
  // dropped, since the document made next asks for what it shows. Waking it (its view is being made) lets
  // what follows wait for that document's first call again.
  void set_dormant(std::string_view label, bool dormant);
  // The page hears whether the user sees its window ("window-shown", true or false).
  void tell_shown(std::string_view label, bool shown);
  // The views whose documents have made their first call.
  std::vector<WebKitWebView*> started_views() const;

  // From any thread.
  void listen(std::string_view event, std::function<void(const std::string&)> listener);
  std::expected<void, std::string> emit(std::string_view event, std::string payload_json);

  struct WaitingEvent {
    std::string event;
    std::string script;
  };
  struct Page {
    std::string label;
    WebKitWebView* view = nullptr;  // null until its view is made
    bool dormant = false;
    GObjectPtr<WebKitUserContentManager> content;
    // The document has made its first call; until then the events for it wait.
    bool started = false;
    std::vector<WaitingEvent> waiting_events;
    std::map<std::uint64_t, std::string> listeners;  // listener id to event name
    // A long call of the page, coming in parts.
    CallParts parts;
    // The big records its document holds (lib/held_records.hpp), once its bridge has said it holds any; the
    // document's number, counted up at every new one; the answers sent as events.
    HeldRecords held;
    bool holds_records = false;
    std::uint64_t document = 0;
    std::uint64_t held_answers = 0;
  };

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  // A call, put together and read where its size allows: on the main thread, or on the file-work thread.
  // `held_document`: for a call of a page that holds records, its document's number.
  void take_call(Page& page, bool own_page, HeldCall call, const std::function<void(Answer)>& respond,
                 std::optional<std::uint64_t> held_document);
  // What follows the reading of a call: the checks, the services of the shell and the core's commands.
  void route(Page& page, bool own_page, std::expected<BridgeMessage, std::string> parsed,
             const std::function<void(Answer)>& respond, std::optional<std::uint64_t> held_document);
  // From any thread: the core's own commands.
  void route_core_call(const std::string& label, bool own_page, BridgeMessage parsed,
                       const std::function<void(Answer)>& respond, std::optional<std::uint64_t> held_document);
  // The answer of a configuration to a page that holds records: sent as an event, then named by the reply.
  std::function<void(Answer)> held_answer(const std::string& label, std::uint64_t document,
                                          std::function<void(Answer)> respond);
  // Evaluates a script carrying records in a page; false (and the page then holds nothing) when it is too
  // large for the page.
  static bool send_held(Page& page, const std::string& script);
  static void keep_for_start(Page& page, std::string event, std::string script);
  Answer call_service(Page& page, const std::string& cmd, const Body& body);

  Page* find(std::string_view label);
  Page* find(WebKitUserContentManager* content);

  const AppContext& context_;
  PageHost& host_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::uint64_t next_listener_id_ = 1;
  // The core's own listeners, by event name; emit may run on any thread.
  std::mutex core_listeners_mutex_;
  std::multimap<std::string, std::function<void(const std::string&)>, std::less<>> core_listeners_;
};

}  // namespace kestrova::platform
