// Any text as "usage.jsonl": never crash, and the statistics agree with themselves and write valid JSON.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>

#include "lib/json.hpp"
#include "lib/usage_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace chr = std::chrono;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const chr::sys_days today = chr::year{2026} / chr::December / 16;
  // The first line doubles as the install date the configuration may hold.
  const std::string first_line(text.substr(0, text.find('\n')));
  for (const auto& install : {std::optional<std::string>(), std::optional<std::string>(first_line)}) {
    const auto stats = kestrova::usage_stats_from(text, install, today);
    const auto sum = [](const auto& map) {
      return std::accumulate(map.begin(), map.end(), std::uint64_t{0},
                             [](std::uint64_t n, const auto& entry) { return n + entry.second; });
    };
    if (sum(stats.uses_per_snippet) != stats.total_uses || sum(stats.uses_per_page) > stats.total_uses ||
        sum(stats.uses_per_day) > stats.total_uses ||
        stats.current_streak > stats.active_days || stats.first_use_date.size() != 10)
      std::abort();
    if (!kestrova::json::parse(kestrova::to_compact_json(stats))) std::abort();
  }
  return 0;
}
