// Reading and writing a large configuration: 100 pages of 64 snippets (about 1.5 MB of JSON).
#include <benchmark/benchmark.h>

#include "lib/config.hpp"

namespace {

// Builds the same configuration on each call, with ids made from the page and snippet numbers
// instead of a clock or random source, so both benchmarks work on equal data. The quotes and line
// break in each content make the JSON code escape and unescape.
kestrova::AppConfig large_config() {
  kestrova::AppConfig config;
  config.hotkey = "Ctrl+Space";
  // The map must exist before the loop writes through it. Its values repeat every nine pages:
  // pages 0 and 9 both get Ctrl+Shift+1.
  config.page_hotkeys.emplace();
  for (int p = 0; p < 100; ++p) {
    kestrova::Page page;
    page.id = "page-1765871234567-" + std::to_string(p);
    page.name = "Page " + std::to_string(p);
    page.cell_budget = 64;
    page.color = "#3366ff";
    for (int s = 0; s < 64; ++s) {
      kestrova::Snippet snippet;
      snippet.id = "snp-1765871234567-" + std::to_string(p) + "-" + std::to_string(s);
      snippet.name = "Snippet " + std::to_string(s);
      snippet.content = "git log --oneline --graph --decorate {{branch}}\nand a second line with \"quotes\"";
      snippet.description = "Shows the history of a branch";
      snippet.content_type = s % 2 ? "code" : "text";
      // Fills an 8 by 8 grid with no cell used twice: snippet 63 lands in column 7, row 7.
      snippet.col = static_cast<std::uint32_t>(s % 8);
      snippet.row = static_cast<std::uint32_t>(s / 8);
      page.snippets.push_back(std::move(snippet));
    }
    (*config.page_hotkeys)[page.id] = "Ctrl+Shift+" + std::to_string(p % 9 + 1);
    // Moved last, since the hotkey entry above still needs the page's id.
    config.pages.push_back(std::move(page));
  }
  return config;
}

void BM_ParseConfigText(benchmark::State& state) {
  // Written once outside the loop, so only parsing is timed.
  const std::string text = kestrova::to_indented_json(large_config());
  for (auto _ : state) benchmark::DoNotOptimize(kestrova::parse_config_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseConfigText)->Unit(benchmark::kMillisecond);

void BM_ToIndentedJson(benchmark::State& state) {
  const kestrova::AppConfig config = large_config();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = kestrova::to_indented_json(config);
    // The configuration never changes, so the last pass's size holds for each pass and can be
    // multiplied by the iterations.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ToIndentedJson)->Unit(benchmark::kMillisecond);

}  // namespace
