// Any text as a link handed to the program: never crash, and a rewritten link is a fixed point (rewriting it
// again gives it back), has a lower-case scheme and no byte outside printable ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/whatwg_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = kestrova::whatwg_url(text);
  if (!url) return 0;
  if (kestrova::whatwg_url(*url) != url) std::abort();
  for (char c : kestrova::url_scheme(*url))
    if (c >= 'A' && c <= 'Z') std::abort();
  for (char c : *url)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) std::abort();
  return 0;
}
