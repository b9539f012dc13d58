#include "live/live_test.hpp"

#include "lib/secret_store.hpp"
#include "lib/text.hpp"
#include "live/live_extract.hpp"
#include "live/live_fetch.hpp"
#include "live/live_keys.hpp"
#include "live/live_spec.hpp"

namespace kestrova {

LiveTestResult test_live_spec_blocking(const std::string& spec_text, const std::optional<std::string>& key,
                                       HttpClient& http, SecretStore& secrets) {
  LiveTestResult result;
  std::optional<LiveSpec> spec = parse_live_spec(spec_text);
  if (!spec) {
    result.error = "Fill in the address first";
    return result;
  }
  std::optional<std::string> chosen;
  if (key && !trim_space(*key).empty()) {
    chosen = std::string(trim_space(*key));
  } else if (spec->key_id) {
    auto stored = load_live_key_for(*spec->key_id, spec->url, secrets);
    if (!stored) {
      result.error = std::move(stored.error());
      return result;
    }
    chosen = std::move(*stored);
  }
  auto fetched = live_fetch(*spec, chosen, http);
  if (chosen) wipe(*chosen);
  if (!fetched) {
    result.error = std::move(fetched.error());
    return result;
  }
  result.raw = std::move(*fetched);
  if (trim_space(spec->json_path).empty()) return result;
  auto picked = extract_json_path(result.raw, spec->json_path);
  if (picked) result.value = std::move(*picked);
  else result.error = std::move(picked.error());
  return result;
}

std::string to_json(const LiveTestResult& result) {
  json::Writer w(false);
  w.begin_object();
  w.key("raw");
  w.value(result.raw);
  w.key("value");
  w.value(result.value);
  w.key("error");
  if (result.error) w.string(*result.error);
  else w.null();
  w.end_object();
  return w.take();
}

}  // namespace kestrova
