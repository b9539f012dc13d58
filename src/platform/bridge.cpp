#include "platform/bridge.hpp"

#include <algorithm>
#include <charconv>

#include "lib/json.hpp"

namespace kestrova::platform {

std::string too_large_for_page_text(std::size_t bytes) {
  return "the answer is too large for the page (" + std::to_string(bytes) + " bytes)";
}

std::string_view bridge_user_script() {
  // Installed once per document, top frame only. The link handling hands clicks on links that open in a
  // new place (target "_blank", or Ctrl or Shift held) to the default program, after the page's own
  // handlers had their say.
  return R"JS((() => {
  if (window.__KESTROVA__) return;
  const handler = window.webkit.messageHandlers.kestrova;
  const failure = (e) => { throw (e && typeof e === "object" && "message" in e) ? e.message : String(e); };
  const invoke = (cmd, args) =>
    handler.postMessage(JSON.stringify({ cmd, args: args ?? {} })).then((text) => JSON.parse(text), failure);
  const listen = async (event, fn) => {
    const id = await invoke("plugin:event|listen", { event });
    const onEvent = (e) => {
      if (!e.detail || e.detail.event !== event) return;
      try { fn({ event, id, payload: e.detail.payload }); } catch (err) { console.error(err); }
    };
    window.addEventListener("kestrova:event", onEvent);
    return () => {
      window.removeEventListener("kestrova:event", onEvent);
      return invoke("plugin:event|unlisten", { event, eventId: id });
    };
  };
  Object.defineProperty(window, "__KESTROVA__", {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false,
  });
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const a = e.composedPath().find((n) => n instanceof HTMLAnchorElement && n.hasAttribute("href"));
    if (!a || !(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch((err) => console.error(err));
  });
})();)JS";
}

std::string servers_user_script(const std::string& share_service, const std::string& share_address,
                                const std::string& report_address, bool update_checks) {
  auto text = [](std::string& out, const std::string& v) {
    if (v.empty()) out += "null";
    else json::append_quoted(out, v);
  };
  std::string s = "Object.defineProperty(window, \"__KESTROVA_SERVERS__\", {value: Object.freeze({shareService: ";
  text(s, share_service);
  s += ", shareAddress: ";
  text(s, share_address);
  s += ", reportAddress: ";
  text(s, report_address);
  s += ", updateChecks: ";
  s += update_checks ? "true" : "false";
  s += "}), writable: false, configurable: false});";
  return s;
}

std::expected<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text) {
  auto value = json::parse(json_text, {.keys = json::Keys::sorted});
  if (!value || !value->is_object()) return std::unexpected(std::string("invalid IPC message"));
  const json::Value* kind = value->find("kind");
  const json::Value* cmd = value->find("cmd");
  if ((kind != nullptr && (kind->as_string() == nullptr || *kind->as_string() != "invoke")) || cmd == nullptr ||
      cmd->as_string() == nullptr)
    return std::unexpected(std::string("invalid IPC message"));
  BridgeMessage m;
  m.cmd = *cmd->as_string();
  if (const json::Value* raw = value->find("raw")) {
    RawBytes bytes;
    if (const json::Array* a = raw->as_array()) {
      for (const json::Value& b : *a) {
        const std::uint64_t* u = b.as_uint();
        if (u == nullptr || *u > 255) return std::unexpected(std::string("invalid IPC message"));
        bytes.bytes.push_back(static_cast<std::uint8_t>(*u));
      }
    } else {
      return std::unexpected(std::string("invalid IPC message"));
    }
    m.body = std::move(bytes);
  } else if (const json::Value* args = value->find("args")) {
    m.body = *args;
  } else {
    m.body = json::Value(json::Object{});
  }
  return m;
}

std::expected<std::optional<std::string>, std::string> CallParts::add(std::string_view message) {
  // Most parts a call may have: a gibibyte of text in parts of a mebibyte.
  constexpr std::uint64_t kMostParts = 1024;
  message.remove_prefix(1);
  std::uint64_t header[3] = {};
  for (std::uint64_t& n : header) {
    const std::size_t space = message.find(' ');
    const auto [end, error] = std::from_chars(message.data(), message.data() + std::min(space, message.size()), n);
    if (space == std::string_view::npos || error != std::errc() || end != message.data() + space) {
      *this = CallParts{};
      return std::unexpected(std::string("invalid IPC message"));
    }
    message.remove_prefix(space + 1);
  }
  const auto [id, index, count] = header;
  if (index == 0) {
    id_ = id;
    next_ = 0;
    count_ = count;
    text_.clear();
  }
  if (id != id_ || index != next_ || count != count_ || count == 0 || count > kMostParts) {
    *this = CallParts{};
    return std::unexpected(std::string("invalid IPC message: a part of a call is missing"));
  }
  text_.append(message);
  ++next_;
  if (next_ < count_) return std::optional<std::string>{};
  std::string whole = std::move(text_);
  *this = CallParts{};
  return std::optional<std::string>{std::move(whole)};
}

std::string_view before_exit_script() {
  return R"JS(const waits = [];
window.dispatchEvent(new CustomEvent("kestrova:before-exit", { detail: { waitFor: (work) => waits.push(work) } }));
await Promise.allSettled(waits);
return null;)JS";
}

std::string dispatch_script(std::string_view event, std::string_view payload_json) {
  std::string s = R"(window.dispatchEvent(new CustomEvent("kestrova:event", {detail: {"event": )";
  json::append_quoted(s, event);
  s.append(", \"payload\": ").append(payload_json).append("}}));");
  return s;
}

HeldMessage held_message(std::string_view message) {
  if (message.empty()) return HeldMessage::none;
  switch (message.front()) {
    case '\x02': return HeldMessage::hold;
    case '\x03': return HeldMessage::call;
    case '\x04': return HeldMessage::let_go;
    default: return HeldMessage::none;
  }
}

namespace {

std::string held_script(std::string_view key, std::string_view name_json, const HeldPayload& payload) {
  std::string s;
  // Made in one piece: the records added may be tens of megabytes.
  s.reserve(payload.value.size() + payload.held_size() + name_json.size() + 128);
  s.append(R"(window.dispatchEvent(new CustomEvent("kestrova:event", {detail: {")");
  s.append(key).append("\": ").append(name_json).append(", \"payload\": ").append(payload.value);
  s.append(", \"held\": ");
  payload.append_held(s);
  s.append("}}));");
  return s;
}

}  // namespace

std::string held_event_script(std::string_view event, const HeldPayload& payload) {
  std::string name;
  json::append_quoted(name, event);
  return held_script("event", name, payload);
}

std::string held_answer_script(std::uint64_t answer, const HeldPayload& payload) {
  return held_script("answer", std::to_string(answer), payload);
}

}  // namespace kestrova::platform
