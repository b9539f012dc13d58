// The live editor's test of a live spec: one fetch, the whole answer and the value it would show.
#pragma once

#include <optional>
#include <string>

#include "lib/json.hpp"

namespace kestrova {

class HttpClient;
class SecretStore;

struct LiveTestResult {
  json::Value raw;    // null: none
  json::Value value;  // null: none
  std::optional<std::string> error;
};

inline constexpr std::string_view kTestFailedText = "Test failed to run";

// One test; keeps nothing and touches no live state. A given key (trimmed, not blank) wins over a stored one.
LiveTestResult test_live_spec_blocking(const std::string& spec_text, const std::optional<std::string>& key,
                                       HttpClient& http, SecretStore& secrets);

// {"raw":…,"value":…,"error":…}
std::string to_json(const LiveTestResult& result);

}  // namespace kestrova
