// Turning a 4K screenshot into a history entry (PNG encoding and Base64), on the watcher's thread.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "lib/clipboard.hpp"

namespace {

// Flat window areas with text-like speckles, and a photo-like third with grain.
kestrova::RgbaImage screenshot() {
  kestrova::RgbaImage shot{3840, 2160, std::vector<std::uint8_t>(std::size_t{3840} * 2160 * 4)};
  // A fixed seed gives the same picture in each run, so timings and the reported size can be
  // compared.
  std::uint32_t grain = 12345;
  for (std::uint32_t y = 0; y < 2160; ++y)
    for (std::uint32_t x = 0; x < 3840; ++x) {
      std::uint8_t* p = &shot.pixels[(std::size_t{y} * 3840 + x) * 4];
      p[3] = 255;
      if (x >= 2560) {
        grain = grain * 1103515245 + 12345;
        // The high bits are used because the low bits of such a generator repeat quickly. The
        // remainder 0 to 8, less 4, gives grain from -4 to 4.
        const int n = static_cast<int>((grain >> 16) % 9) - 4;
        // Clamped before narrowing: at x = 3072 the ramp is 512 % 256 = 0, and a grain of -4 would
        // otherwise wrap round to 252.
        p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x / 6 % 256) + n, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y / 9) + n, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) / 24 % 256) + n, 0, 255));
        continue;
      }
      const bool text = (y / 18) % 3 == 0 && ((x * 7 + y * 13) % 11 < 4) && (x / 400) % 2 == 0;
      // Here x stays below 2560, so the base is at most 40 + 90 + 30 = 160, and adding 20 still
      // fits a byte.
      const std::uint8_t base = static_cast<std::uint8_t>(40 + (x / 640) * 30 + (y / 540) * 10);
      p[0] = text ? 20 : base;
      p[1] = text ? 20 : static_cast<std::uint8_t>(base + 10);
      p[2] = text ? 30 : static_cast<std::uint8_t>(base + 20);
    }
  return shot;
}

void BM_ScreenshotToHistoryEntry(benchmark::State& state) {
  // Built before the loop, so drawing the picture is not timed.
  const kestrova::RgbaImage shot = screenshot();
  std::size_t size = 0;
  for (auto _ : state) {
    auto item = kestrova::image_item(shot);
    size = item ? item->data_url.size() : 0;
    benchmark::DoNotOptimize(item);
  }
  state.counters["data_url_chars"] = static_cast<double>(size);
}
BENCHMARK(BM_ScreenshotToHistoryEntry)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
