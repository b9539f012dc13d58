// The statistics of a full usage log: 10,000 lines of about 200 bytes (2 MB), as the Insights tab asks for them.
#include <benchmark/benchmark.h>

#include "lib/usage_log.hpp"

namespace {

void BM_UsageStatsOfAFullLog(benchmark::State& state) {
  namespace chr = std::chrono;
  const chr::sys_days today{chr::year{2025} / 3 / 14};
  std::string log;
  // Both ids reuse i % 40, while the snippet id also takes i % 64, so the 10,000 lines name 320
  // distinct snippets. The i % 200 spreads them over 200 days, of which 73, from 2025-01-01 to
  // 2025-03-14, are not before the date passed below.
  for (int i = 0; i < 10'000; ++i) {
    const chr::year_month_day day{today - chr::days{i % 200}};
    char ts[64];
    std::snprintf(ts, sizeof ts, "%04d-%02u-%02uT09:26:53.589793200+01:00", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    log += R"({"ts":")" + std::string(ts) + R"(","page_id":"page-1765871234567-)" + std::to_string(i % 40) +
           R"(-with-a-longer-id","snippet_id":"snp-1765871234567-)" + std::to_string(i % 40) + "-" +
           std::to_string(i % 64) + R"(-and-a-longer-suffix-as-imports-make","type":"use"})" + "\n";
  }
  state.counters["bytes"] = static_cast<double>(log.size());
  // The log is built before this loop, so only the call is timed; DoNotOptimize keeps its unused
  // result from being optimised away.
  for (auto _ : state) {
    benchmark::DoNotOptimize(kestrova::usage_stats_from(log, std::string("2025-01-01"), today));
  }
}
BENCHMARK(BM_UsageStatsOfAFullLog)->Unit(benchmark::kMillisecond);

}  // namespace
