// Picking the one value a live snippet shows, and reading a plain-text answer as a value.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "live/live_fetch.hpp"

namespace kestrova {

class HttpClient;
class SecretStore;
struct LiveSpec;

// A copy of the scalar (bool, number, string) at `path` within `value`, or the failure text for the user.
std::expected<json::Value, std::string> extract_json_path(const json::Value& value, std::string_view path);

// A JSON number when the trimmed text without its commas is a finite decimal number, else its first 80
// characters (commas kept) as a JSON string. Reads numbers the same whatever the process locale.
json::Value parse_text_value(std::string_view text);

// The whole fetch of one live snippet: its stored key when it names one, the request, the picked value.
std::expected<json::Value, std::string> run_live_spec(const LiveSpec& spec, HttpClient& http, SecretStore& secrets);
// The same with the stored key already read: none when the live spec names a key and none is stored.
std::expected<json::Value, std::string> run_live_spec(const LiveSpec& spec, const std::optional<std::string>& key,
                                                      HttpClient& http,
                                                      std::chrono::milliseconds timeout = kLiveRequestTimeout);

}  // namespace kestrova
