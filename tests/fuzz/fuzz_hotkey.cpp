// Any text as a hotkey: never crash, and a parsed combination reads back the same from its canonical text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/hotkey.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto combination = kestrova::parse_hotkey(text)) {
    if (kestrova::parse_hotkey(kestrova::to_hotkey_text(*combination)) != combination) std::abort();
  }
  return 0;
}
