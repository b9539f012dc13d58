// The bridge between the pages and the core.
//
// Wire format (shared with ui/src/shared/bridge.ts):
//   A page calls through the script message handler "kestrova", which answers with a reply:
//     window.webkit.messageHandlers.kestrova.postMessage({"kind": "invoke", "cmd": "<name>", "args": {...}})
//   - "cmd" is a command name ("get_config") or a platform service operation "plugin:<service>|<op>"
//     ("plugin:event|listen", "plugin:opener|open_url").
//   - "args" is the object of named arguments (camelCase keys); missing means {}. A body of bytes is sent as
//     "raw": [<byte>, ...] in place of "args".
//   - The promise resolves with the answer as JSON text (a string: the page applies JSON.parse) and rejects
//     with the failure text (the rejection's message).
//   Events: the core evaluates, in every page that listens for the event,
//     window.__KESTROVA__.dispatch("<event>", <payload JSON>)
//   A document-start script installs window.__KESTROVA__ = { invoke(cmd, args), listen(event, handler),
//   dispatch(event, payload) }: invoke parses the JSON reply and rejects with the failure text (a string);
//   listen calls "plugin:event|listen" {"event"} (the answer is the listener id), calls handler({event, id,
//   payload}) for each dispatch, and resolves with an unlisten function that calls "plugin:event|unlisten"
//   {"event", "eventId"}.
//   Only documents served from kestrova-app://localhost/ reach the bridge; any other is refused with
//   "Command <name> not allowed by ACL". The caller's window is the one whose view posted the message.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "lib/dispatcher.hpp"

namespace kestrova::platform {

inline constexpr const char* kMessageHandlerName = "kestrova";

// The script injected at document start into every page.
std::string_view bridge_user_script();

struct BridgeMessage {
  std::string cmd;
  Body body;
};

// Reads a posted message (as JSON text); the failure text when it has no known shape.
std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text);

// The event dispatch call evaluated in a page.
std::string dispatch_script(std::string_view event, std::string_view payload_json);

}  // namespace kestrova::platform
