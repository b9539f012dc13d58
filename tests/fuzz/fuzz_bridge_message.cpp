// Any message a page posts: never crash. A message that reads names its command and carries either an object
// of arguments or bytes, and every argument decoder answers it with a value of its kind or the rejection text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "app/dispatcher.hpp"
#include "platform/bridge.hpp"

namespace {

// The failure text every decoder gives starts alike, so a page can tell it from a command's own failure.
bool is_rejection(const std::string& text) { return text.starts_with("invalid args `"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = kestrova::platform::parse_bridge_message(text);
  if (!message) {
    if (message.error() != "invalid IPC message") std::abort();
    return 0;
  }
  const kestrova::Body& body = message->body;
  // The argument names the commands use, and whatever the message itself names.
  std::vector<std::string> keys{"config", "index", "pageId", "snippetId", "enabled", "command", "label", ""};
  if (const auto* args = std::get_if<kestrova::json::Value>(&body); args != nullptr && args->as_object() != nullptr)
    for (const auto& member : *args->as_object()) keys.push_back(member.key);
  const std::string_view command = message->cmd;
  for (const std::string& key : keys) {
    if (auto v = kestrova::arg_text(body, command, key); !v && !is_rejection(v.error())) std::abort();
    if (auto v = kestrova::arg_optional_text(body, command, key); !v && !is_rejection(v.error())) std::abort();
    if (auto v = kestrova::arg_switch(body, command, key); !v && !is_rejection(v.error())) std::abort();
    if (auto v = kestrova::arg_position(body, command, key); !v && !is_rejection(v.error())) std::abort();
    if (auto v = kestrova::arg_config(body, command, key); !v && !is_rejection(v.error())) std::abort();
  }
  // A bytes body holds no named argument.
  if (std::holds_alternative<kestrova::RawBytes>(body) && kestrova::arg_optional_text(body, command, "x"))
    std::abort();
  return 0;
}
