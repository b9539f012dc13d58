// The single handler of the program's own commands: name to body, argument decoding, one answer per call.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/config.hpp"
#include "lib/json.hpp"

namespace kestrova {

class AppHandle;

// A call whose body the bridge carried as bytes instead of a JSON object.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};

// Success: the answer as JSON text. Failure: the text the page receives.
using Answer = std::expected<std::string, std::string>;

struct Call {
  std::string name;
  std::variant<json::Value, RawBytes> body;
  std::string window;                   // label of the calling window
  std::function<void(Answer)> respond;  // called exactly once for a recognised name
};

// Handles one call. False when no command has that name: the call is left unanswered and the bridge rejects
// it with not_found_text. For a recognised name the call is answered once, now or later from a task.
bool invoke_dispatch(Call& call, AppHandle& app);

std::string not_found_text(std::string_view name);

// Argument decoding, as every command body receives its arguments. Failures are the whole rejection text:
// "invalid args `<key>` for command `<command>`: <reason>".
using Body = std::variant<json::Value, RawBytes>;
std::expected<std::string, std::string> arg_text(const Body& body, std::string_view command, std::string_view key);
std::expected<std::optional<std::string>, std::string> arg_optional_text(const Body& body, std::string_view command,
                                                                         std::string_view key);
std::expected<bool, std::string> arg_switch(const Body& body, std::string_view command, std::string_view key);
std::expected<std::uint64_t, std::string> arg_position(const Body& body, std::string_view command,
                                                       std::string_view key);
std::expected<AppConfig, std::string> arg_config(const Body& body, std::string_view command, std::string_view key);

}  // namespace kestrova
