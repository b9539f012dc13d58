// The bridge between the pages and the core.
//
// Wire format (the same as ui/src/shared/bridge.ts):
//   A page calls through the script message handler "kestrova", which answers with a reply:
//     window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify({"cmd": "<name>", "args": {...}}))
//   - "cmd" is a command name ("get_config") or a platform service operation "plugin:<service>|<op>"
//     ("plugin:opener|open_url", "plugin:updater|check").
//   - "args" is the object of named arguments (camelCase keys); missing means {}. A body of bytes is sent as
//     "raw": [<byte>, ...] in place of "args". The message may also be that object itself instead of its
//     JSON text.
//   - The promise resolves with the answer as JSON text (a string: the page applies JSON.parse) and rejects
//     with the failure text (the rejection's message).
//   Events: the core evaluates in every page
//     window.dispatchEvent(new CustomEvent("kestrova:event", {detail: {"event": "<event>", "payload": <JSON>}}))
//   A document-start script also offers window.__KESTROVA__ = { invoke(cmd, args), listen(event, handler) }:
//   invoke parses the JSON reply and rejects with the failure text (a string); listen subscribes through
//   "plugin:event|listen" {"event"} (answer: the listener id), calls handler({event, id, payload}) for each
//   such event, and resolves with an unlisten function that calls "plugin:event|unlisten" {"event", "eventId"}.
//   A call text longer than 1 MiB may come in parts, one message each: "\x01<id> <index> <count> " followed by
//   the part's text (whole UTF-16 units: no surrogate pair is split); parts come in order, every part but the
//   last is answered null at once, and the last is answered as the whole call.
//   Big records cross once (lib/held_records.hpp): a page may hand one over ("\x02<id> <record>"), call with
//   records named ("\x03<call>") and let go of dropped ones ("\x04<id> ..."). To such a page, "config-changed"
//   goes as
//     window.dispatchEvent(new CustomEvent("kestrova:event", {detail: {"event": "config-changed",
//                                                                      "payload": <JSON>, "held": <held>}}))
//   and the answer to its get_config the same way with "answer": <n> in place of "event", ahead of the reply
//   "\x02<n>" that names it: both then change what the page holds in the order the core sent them.
//   Only documents served from kestrova-app://localhost/ reach the bridge; any other is refused with
//   "Command <name> not allowed by ACL". The caller's window is the one whose view posted the message.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "lib/held_records.hpp"

namespace kestrova::platform {

inline constexpr const char* kMessageHandlerName = "kestrova";

// The most text handed to a page at once (an answer, an event's script). The engine ends the whole program
// on a string over its limit (2^31 - 1 characters); well below it, a larger answer is refused with a text.
inline constexpr std::size_t kMaxPageTextBytes = std::size_t{1} << 30;

std::string too_large_for_page_text(std::size_t bytes);

// The script injected at document start into every page.
std::string_view bridge_user_script();

// Run in every page before the program ends, as the body of an async function: dispatches
//   new CustomEvent("kestrova:before-exit", {detail: {waitFor(promise)}})
// and settles once every promise handed to waitFor has (the settings window's last write among them).
std::string_view before_exit_script();

struct BridgeMessage {
  std::string cmd;
  Body body;
};

// A document-start script that offers the build's server addresses to the pages as
// window.__KESTROVA_SERVERS__ = {shareService, shareAddress, reportAddress} (texts, or null for none) and
// updateChecks (whether the build names an update endpoint).
std::string servers_user_script(const std::string& share_service, const std::string& share_address,
                                const std::string& report_address, bool update_checks);

// The parts of one long call of a page, put together as they come.
class CallParts {
 public:
  // True for a message that is a part.
  static bool is_part(std::string_view message) { return message.starts_with('\x01'); }
  // Takes one part: nothing yet while more are to come, the whole call text with the last one, or the failure
  // text of a part that does not follow the one before (what was gathered is dropped).
  std::expected<std::optional<std::string>, std::string> add(std::string_view message);

 private:
  std::uint64_t id_ = 0;
  std::uint64_t next_ = 0;
  std::uint64_t count_ = 0;
  std::string text_;
};

// Reads a posted message (as JSON text); the failure text when it has no known shape.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// The event delivery evaluated in every page.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

// The messages of a page that holds records, by their first character.
enum class HeldMessage { none, hold, call, let_go };
HeldMessage held_message(std::string_view message);

// The event and the answer carrying a configuration to a page that holds records.
std::string held_event_script(std::string_view event, const HeldPayload& payload);
std::string held_answer_script(std::uint64_t answer, const HeldPayload& payload);

}  // namespace kestrova::platform
