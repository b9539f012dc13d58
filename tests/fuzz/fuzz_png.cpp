// Any bytes as a PNG: never crash, never take more than the pixel limit allows, and a decoded image holds
// exactly width × height × 4 bytes and encodes and decodes back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lib/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kMaxPixels = 1 << 20;  // keeps one input's pixels far below the fuzzer's memory limit
  const auto image = kestrova::decode_png(std::span(data, size), kMaxPixels);
  if (!image) return 0;
  if (std::uint64_t{image->width} * image->height > kMaxPixels ||
      image->pixels.size() != std::uint64_t{image->width} * image->height * 4)
    std::abort();
  const auto again = kestrova::encode_png(image->width, image->height, image->pixels);
  if (!again) std::abort();
  const auto back = kestrova::decode_png(*again);
  if (!back || back->pixels != image->pixels) std::abort();
  return 0;
}
