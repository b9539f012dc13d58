// Any bytes given as "config.json" or as a command argument: read, never crash; what reads writes back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/config.hpp"
#include "lib/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto config = kestrova::parse_config_text(text)) {
    auto again = kestrova::parse_config_text(kestrova::to_indented_json(*config));
    if (!again || !(*again == *config)) std::abort();
  }
  if (auto value = kestrova::json::parse(text, {.keys = kestrova::json::Keys::sorted})) {
    if (auto config = kestrova::read_config_value(*value)) {
      auto again = kestrova::parse_config_text(kestrova::to_compact_json(*config));
      if (!again || !(*again == *config)) std::abort();
    }
  }
  return 0;
}
