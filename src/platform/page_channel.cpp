// The page channel: the "plugin:" services' table, a page's messages taken (parts, held records, the call
// itself), checked and routed to the dispatcher or a service, and the answers and events sent back.
#define G_LOG_DOMAIN "kestrova"

#include "platform/page_channel.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <ranges>
#include <utility>

#include <sodium.h>

#include "lib/file_work.hpp"
#include "lib/json.hpp"
#include "lib/fatal.hpp"
#include "platform/main_thread.hpp"
#include "platform/opener.hpp"
#include "platform/update_service.hpp"
// Last: it names the engine's functions anew.
#include "platform/webkit_calls.hpp"

namespace kestrova::platform {

namespace {

// Events kept for a page that has not started; beyond that older ones go.
constexpr std::size_t kMaxWaitingEvents = 64;
// A call whose text is this long or longer is read off the main thread (a 40 MB configuration takes a tenth
// of a second to read even on an idle machine).
constexpr std::size_t kReadOffMainBytes = 256 * 1024;
// An event whose script is this long or longer goes only to the pages that subscribed to it: parsing a whole
// large configuration costs the one shared web process tens of milliseconds per page, and the overlay's
// release waits behind it. A shorter one goes to every page, subscribed or not.
constexpr std::size_t kSubscribersOnlyBytes = 1024 * 1024;
// The event and the command that carry a whole configuration to a page.
constexpr std::string_view kConfigurationEvent = "config-changed";
constexpr std::string_view kConfigurationCommand = "get_config";

// BLAKE2b of 16 bytes, in hexadecimal.
std::string short_digest(std::string_view text) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return "unavailable";
  std::array<unsigned char, crypto_generichash_BYTES_MIN> digest{};
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                     nullptr, 0);
  std::array<char, crypto_generichash_BYTES_MIN * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

std::string json_quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// ---- the shell's services ("plugin:<service>|<op>") as the table calls them ----

struct ServiceCall {
  const std::string& cmd;
  const Body& body;
  PageChannel::Page& page;
  const AppContext& context;
  PageHost& host;
  std::uint64_t& next_listener_id;
  // The argument the permission was checked against, for a scoped service.
  const std::string& scoped;
};

Answer null_or_failure(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return "null";
}

Answer open_scoped_url(const ServiceCall& c) { return null_or_failure(open_url(c.scoped)); }

Answer open_scoped_path(const ServiceCall& c) { return null_or_failure(open_path(c.scoped)); }

Answer listen_for_page(const ServiceCall& c) {
  auto event = arg_text(c.body, c.cmd, "event");
  if (!event) return std::unexpected(event.error());
  std::uint64_t id = c.next_listener_id++;
  c.page.listeners.emplace(id, std::move(*event));
  return std::to_string(id);
}

Answer unlisten_for_page(const ServiceCall& c) {
  auto id = arg_position(c.body, c.cmd, "eventId");
  if (!id) return std::unexpected(id.error());
  c.page.listeners.erase(*id);
  return "null";
}

Answer start_dragging(const ServiceCall& c) { return c.host.start_dragging(c.page.label); }

// GTK's own pop-ups (a list's menu, the file and colour choosers) follow the page's theme, light or dark;
// the setting is the program's, so the last page to apply a theme sets it.
Answer set_theme(const ServiceCall& c) {
  auto value = arg_text(c.body, c.cmd, "value");
  if (!value) return std::unexpected(value.error());
  if (*value != "dark" && *value != "light")
    return std::unexpected("invalid args `value` for command `" + c.cmd + "`: expected \"dark\" or \"light\"");
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return "null";
  // Set again to what it is, GTK would load its theme anew and restyle every window, and the engine would hear
  // of a changed setting: each page opening tells its side, most often the one already set.
  const gboolean dark = *value == "dark" ? TRUE : FALSE;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (now != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  return "null";
}

Answer app_name(const ServiceCall& c) { return json_quoted(c.context.identity.product_name); }

Answer app_version(const ServiceCall& c) { return json_quoted(c.context.identity.version); }

Answer app_identifier(const ServiceCall& c) { return json_quoted(c.context.identity.identifier); }

Answer shell_version(const ServiceCall&) {
  return json_quoted(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                     "." + std::to_string(webkit_get_micro_version()));
}

// A plain build, not an installer package.
Answer bundle_type(const ServiceCall&) { return "null"; }

Answer restart(const ServiceCall& c) { return c.host.restart(); }

constexpr std::string_view kSnapshotService = "plugin:webview|snapshot";

struct PageService {
  std::string_view name;
  // The argument a scoped permission checks ("url" for an address the page may open), or none.
  std::string_view scoped_key;
  Answer (*body)(const ServiceCall&);
};

// Every service of the shell the pages may call, as the permissions grant them.
constexpr std::array kServices{
    PageService{"plugin:opener|open_url", "url", open_scoped_url},
    PageService{"plugin:opener|open_path", "path", open_scoped_path},
    PageService{"plugin:event|listen", {}, listen_for_page},
    PageService{"plugin:event|unlisten", {}, unlisten_for_page},
    PageService{"plugin:window|start_dragging", {}, start_dragging},
    PageService{"plugin:window|set_theme", {}, set_theme},
    PageService{"plugin:app|name", {}, app_name},
    PageService{"plugin:app|version", {}, app_version},
    PageService{"plugin:app|identifier", {}, app_identifier},
    PageService{"plugin:app|shell_version", {}, shell_version},
    PageService{"plugin:app|bundle_type", {}, bundle_type},
    PageService{"plugin:process|restart", {}, restart},
};

}  // namespace

void PageChannel::add_page(std::string label) {
  auto page = std::make_unique<Page>();
  page->label = std::move(label);
  pages_.push_back(std::move(page));
}

WebKitUserContentManager* PageChannel::content_for(std::string_view label,
                                                   std::span<WebKitUserScript* const> scripts) {
  Page* page = find(label);
  if (page == nullptr) return nullptr;
  page->content.reset(webkit_user_content_manager_new());
  for (WebKitUserScript* script : scripts) webkit_user_content_manager_add_script(page->content.get(), script);
  g_signal_connect(page->content.get(),
                   (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(page->content.get(), kMessageHandlerName,
                                                                        nullptr);
  return page->content.get();
}

void PageChannel::attach_view(std::string_view label, WebKitWebView* view) {
  if (Page* page = find(label)) {
    page->view = view;
    page->dormant = false;
  }
}

void PageChannel::set_dormant(std::string_view label, bool dormant) {
  Page* page = find(label);
  if (page == nullptr || page->dormant == dormant) return;
  page->dormant = dormant;
  if (!dormant) return;
  page->view = nullptr;
  page->content.reset();
  page->started = false;
  page->waiting_events.clear();
  page->listeners.clear();
  page->parts = {};
  page->held.clear();
  page->holds_records = false;
  ++page->document;
}

void PageChannel::new_document(std::string_view label) {
  Page* page = find(label);
  if (page == nullptr) return;
  // A new document listens to nothing until its first call either. What waits stays: it came before any
  // document of this view heard it (a started one gets its events at once), so the new one is where it goes,
  // such as a link given at the first start while the page was still loading.
  page->started = false;
  // Nor has it subscribed to anything yet, nor does it hold any records.
  page->listeners.clear();
  page->held.clear();
  page->holds_records = false;
  ++page->document;
}

void PageChannel::page_gone(std::string_view label) {
  std::erase_if(pages_, [&](const auto& page) { return page->label == label; });
}

// An event for a page that has not started waits for its first call. When too many wait, the oldest of the same
// event goes first, as a newer one follows it: a burst of one kind (live values) never pushes out a lone event of
// another (a link).
void PageChannel::keep_for_start(Page& page, std::string event, std::string script) {
  if (page.dormant) return;
  auto& waiting = page.waiting_events;
  if (waiting.size() == kMaxWaitingEvents) {
    auto same = std::ranges::find(waiting, event, &WaitingEvent::event);
    waiting.erase(same != waiting.end() ? same : waiting.begin());
  }
  waiting.push_back({std::move(event), std::move(script)});
}

void PageChannel::tell_shown(std::string_view label, bool shown) {
  Page* page = find(label);
  if (page == nullptr) return;
  std::string script = dispatch_script("window-shown", shown ? "true" : "false");
  if (!page->started) {
    keep_for_start(*page, "window-shown", std::move(script));
    return;
  }
  evaluate(page->view, script);
}

std::vector<WebKitWebView*> PageChannel::started_views() const {
  std::vector<WebKitWebView*> views;
  for (const auto& page : pages_)
    if (page->view != nullptr && page->started) views.push_back(page->view);
  return views;
}

PageChannel::Page* PageChannel::find(std::string_view label) {
  for (auto& page : pages_)
    if (page->label == label) return page.get();
  return nullptr;
}

PageChannel::Page* PageChannel::find(WebKitUserContentManager* content) {
  for (auto& page : pages_)
    if (page->content.get() == content) return page.get();
  return nullptr;
}

gboolean PageChannel::on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                        WebKitScriptMessageReply* reply_in, gpointer p) {
  auto* self = static_cast<PageChannel*>(p);
  // The reply and the JavaScript context outlive this call when a task answers later.
  auto reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply_in),
                                                         webkit_script_message_reply_unref);
  auto js = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
                                        [](JSCContext* c) { g_object_unref(c); });
  // Answers on the main thread, once, whichever thread the answer comes from.
  auto respond = [reply, js](Answer answer) {
    if (answer && answer->size() > kMaxPageTextBytes) answer = std::unexpected(too_large_for_page_text(answer->size()));
    post_to_main([reply, js, answer = std::move(answer)] {
      if (answer) {
        GObjectPtr<JSCValue> value(jsc_value_new_string(js.get(), answer->c_str()));
        webkit_script_message_reply_return_value(reply.get(), value.get());
      } else {
        webkit_script_message_reply_return_error_message(reply.get(), answer.error().c_str());
      }
    });
  };

  Page* page = self->find(manager);
  // Our pages subscribe to the core's events in the same turn as their first call, before any answer: the
  // events that came while the page was starting reach it now, in order.
  if (page != nullptr && !page->started) {
    page->started = true;
    for (const auto& waiting : std::exchange(page->waiting_events, {})) evaluate(page->view, waiting.script);
  }
  // The message is the call's JSON text, or the call object itself.
  GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0));
  if (page == nullptr) {
    respond(std::unexpected(std::string("unknown window")));
    return TRUE;
  }
  // The calling window is the one whose view posted; its document must be one of our pages.
  const gchar* uri = webkit_web_view_get_uri(page->view);
  const bool own_page = uri != nullptr && is_own_page(uri);
  std::shared_ptr<const char> owner(text.release(), g_free);
  std::string_view call_text(owner ? owner.get() : "");
  std::shared_ptr<const std::string> gathered;
  if (CallParts::is_part(call_text)) {
    auto whole = page->parts.add(call_text);
    if (!whole || !*whole) {
      respond(whole ? Answer("null") : Answer(std::unexpected(whole.error())));
      return TRUE;
    }
    gathered = std::make_shared<const std::string>(std::move(**whole));
    call_text = *gathered;
  }
  if (!gathered) gathered = std::make_shared<const std::string>(call_text);
  const HeldMessage held = held_message(call_text);
  if (held == HeldMessage::none) {
    self->take_call(*page, own_page, HeldCall(std::move(gathered)), respond, std::nullopt);
    return TRUE;
  }
  // Only our own pages hold records.
  if (!own_page) {
    respond(std::unexpected(std::string("invalid IPC message")));
    return TRUE;
  }
  page->holds_records = true;
  if (held == HeldMessage::hold) {
    auto kept = page->held.hold(std::move(gathered));
    respond(kept ? Answer("null") : Answer(std::unexpected(kept.error())));
  } else if (held == HeldMessage::let_go) {
    page->held.let_go(*gathered);
    respond(Answer("null"));
  } else if (auto call = page->held.resolve(std::move(gathered)); !call) {
    respond(std::unexpected(call.error()));
  } else {
    self->take_call(*page, own_page, std::move(*call), respond, page->document);
  }
  return TRUE;
}

void PageChannel::take_call(Page& page, bool own_page, HeldCall call, const std::function<void(Answer)>& respond,
                            std::optional<std::uint64_t> held_document) {
  if (call.size() < kReadOffMainBytes) {
    std::string scratch;
    route(page, own_page, parse_bridge_message(call.text(scratch)), respond, held_document);
    return;
  }
  // A large call (a whole configuration with its images, or one that names them) is put together and read on
  // the file-work thread, where the calls that carry a configuration run, so that it keeps its place among
  // them; it continues on the main thread only for what needs it.
  post_file_work([this, label = page.label, own_page, call = std::move(call), respond, held_document] {
    std::string scratch;
    auto parsed = parse_bridge_message(call.text(scratch));
    std::string().swap(scratch);
    if (parsed && !parsed->cmd.starts_with("plugin:") && !UpdateService::handles(parsed->cmd)) {
      g_debug("call from %s: %s", label.c_str(), parsed->cmd.c_str());
      route_core_call(label, own_page, std::move(*parsed), respond, held_document);
      return;
    }
    post_to_main([this, label, own_page, parsed = std::move(parsed), respond, held_document]() mutable {
      Page* caller = find(label);
      if (caller == nullptr) respond(std::unexpected(std::string("unknown window")));
      else route(*caller, own_page, std::move(parsed), respond, held_document);
    });
  });
}

void PageChannel::route(Page& page, bool own_page, std::expected<BridgeMessage, std::string> parsed,
                        const std::function<void(Answer)>& respond, std::optional<std::uint64_t> held_document) {
  if (!parsed) {
    respond(std::unexpected(parsed.error()));
    return;
  }
  if (!own_page) {
    respond(std::unexpected(not_allowed_text(parsed->cmd)));
    return;
  }

  g_debug("call from %s: %s", page.label.c_str(), parsed->cmd.c_str());
  if (UpdateService::handles(parsed->cmd)) {
    // Downloads block: the answer comes from a worker thread.
    if (check_permission(context_, page.label, parsed->cmd) == Permission::denied)
      respond(std::unexpected(not_allowed_text(parsed->cmd)));
    else
      host_.call_updater(std::move(parsed->cmd), std::move(parsed->body), respond);
    return;
  }
  if (parsed->cmd == kSnapshotService) {
    // The engine draws the picture in its own time: answered from there.
    if (check_permission(context_, page.label, parsed->cmd) == Permission::denied)
      respond(std::unexpected(not_allowed_text(parsed->cmd)));
    else
      host_.snapshot(page.label, parsed->body, respond);
    return;
  }
  if (parsed->cmd.starts_with("plugin:")) {
    respond(call_service(page, parsed->cmd, parsed->body));
    return;
  }
  route_core_call(page.label, own_page, std::move(*parsed), respond, held_document);
}

void PageChannel::route_core_call(const std::string& label, bool own_page, BridgeMessage parsed,
                                  const std::function<void(Answer)>& respond,
                                  std::optional<std::uint64_t> held_document) {
  if (!own_page) {
    respond(std::unexpected(not_allowed_text(parsed.cmd)));
    return;
  }
  Call call{parsed.cmd, std::move(parsed.body), label,
            held_document && parsed.cmd == kConfigurationCommand ? held_answer(label, *held_document, respond)
                                                                  : respond};
  bool known = false;
  try {
    known = host_.handle_core_call(call);
  } catch (const std::exception& e) {
    // A broken invariant on the thread that delivers calls ends the program.
    end_fatally(e.what());
  }
  if (!known) respond(std::unexpected(not_found_text(parsed.cmd)));
}

std::function<void(Answer)> PageChannel::held_answer(const std::string& label, std::uint64_t document,
                                                     std::function<void(Answer)> respond) {
  return [this, label, document, respond = std::move(respond)](Answer answer) {
    if (!answer) {
      respond(std::move(answer));
      return;
    }
    // Its records are found where the answer was made, off the main thread.
    auto records = std::make_shared<const BigRecords>(find_big_records(std::move(*answer)));
    post_to_main([this, label, document, respond, records] {
      Page* page = find(label);
      // A document that has gone holds nothing; its reply goes nowhere.
      if (page == nullptr || page->view == nullptr || page->document != document) {
        respond(*records->text);
        return;
      }
      const std::uint64_t n = ++page->held_answers;
      if (!send_held(*page, held_answer_script(n, page->held.send(*records)))) {
        respond(std::unexpected(too_large_for_page_text(records->text->size())));
        return;
      }
      respond("\x02" + std::to_string(n));
    });
  };
}

bool PageChannel::send_held(Page& page, const std::string& script) {
  if (script.size() > kMaxPageTextBytes) {
    std::fprintf(stderr, "kestrova: a configuration not sent: %s\n", too_large_for_page_text(script.size()).c_str());
    // What it was to hold is not there; it names nothing it holds from now on.
    page.held.clear();
    return false;
  }
  evaluate(page.view, script);
  return true;
}

Answer PageChannel::call_service(Page& page, const std::string& cmd, const Body& body) {
  const auto service = std::ranges::find(kServices, cmd, &PageService::name);
  const bool scoped = service != kServices.end() && !service->scoped_key.empty();
  std::expected<std::string, std::string> argument;
  if (scoped) argument = arg_text(body, cmd, service->scoped_key);
  Permission permission = check_permission(context_, page.label, cmd,
                                           scoped && argument ? std::optional<std::string_view>(*argument)
                                                              : std::nullopt);
  if (permission == Permission::denied) return std::unexpected(not_allowed_text(cmd));
  if (service == kServices.end()) return std::unexpected(not_found_text(cmd));
  if (!argument) return std::unexpected(argument.error());
  if (scoped && permission != Permission::allowed) {
    std::string refusal = "Not allowed to open ";
    refusal.append(service->scoped_key).append(" ").append(*argument);
    return std::unexpected(std::move(refusal));
  }
  return service->body(ServiceCall{cmd, body, page, context_, host_, next_listener_id_, *argument});
}

void PageChannel::listen(std::string_view event, std::function<void(const std::string&)> listener) {
  std::lock_guard lock(core_listeners_mutex_);
  core_listeners_.emplace(std::string(event), std::move(listener));
}

std::expected<void, std::string> PageChannel::emit(std::string_view event, std::string payload_json) {
  // The name and size only: a configuration, a clipboard entry, a link or a live value may hold what the user
  // keeps to themselves. A link's digest tells one arrival from another and says nothing of what it holds.
  if (event == "deep-link-open")
    g_debug("event %.*s: %zu bytes, digest %s", static_cast<int>(event.size()), event.data(), payload_json.size(),
            short_digest(payload_json).c_str());
  else
    g_debug("event %.*s: %zu bytes", static_cast<int>(event.size()), event.data(), payload_json.size());
  std::vector<std::function<void(const std::string&)>> heard;
  {
    std::lock_guard lock(core_listeners_mutex_);
    for (auto [it, end] = core_listeners_.equal_range(event); it != end; ++it) heard.push_back(it->second);
  }
  for (const auto& listener : heard) listener(payload_json);
  if (payload_json.size() > kMaxPageTextBytes) {
    std::fprintf(stderr, "kestrova: event %.*s not sent: %s\n", static_cast<int>(event.size()), event.data(),
                 too_large_for_page_text(payload_json.size()).c_str());
    return std::unexpected(too_large_for_page_text(payload_json.size()));
  }
  const bool subscribers_only = payload_json.size() >= kSubscribersOnlyBytes;
  // A configuration goes to the pages that hold records with the ones they hold named; its records are found
  // here, off the main thread where it is sent from one. The whole script is made where a page needs it.
  const bool configuration = event == kConfigurationEvent;
  auto records = std::make_shared<const BigRecords>(
      configuration ? find_big_records(std::move(payload_json)) : BigRecords{});
  std::string whole = configuration ? std::string() : dispatch_script(event, payload_json);
  // On the main thread the event goes out at once, so it keeps its place among the window operations.
  auto send = [this, name = std::string(event), records, whole = std::move(whole), subscribers_only]() mutable {
    auto whole_script = [&]() -> const std::string& {
      if (whole.empty()) whole = dispatch_script(name, *records->text);
      return whole;
    };
    for (auto& page : pages_) {
      // A page that has not started (or whose view is not made yet) listens to nothing: its events wait for
      // its first call.
      if (!page->started) {
        keep_for_start(*page, name, whole_script());
        continue;
      }
      auto subscribed = page->listeners | std::views::values;
      if (subscribers_only && std::ranges::find(subscribed, name) == subscribed.end()) continue;
      if (records->text && page->holds_records) {
        send_held(*page, held_event_script(name, page->held.send(*records)));
        continue;
      }
      evaluate(page->view, whole_script());
    }
  };
  if (g_main_context_is_owner(g_main_context_default())) send();
  else post_to_main(std::move(send));
  return {};
}

}  // namespace kestrova::platform
