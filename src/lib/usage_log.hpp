// The usage log "usage.jsonl": one line per snippet use, kept on this machine, and the statistics read from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrova {

class AppHandle;
struct ConfigState;

// Past this size an append reads the log back and keeps only its newest lines.
inline constexpr std::uintmax_t kUsageLogTrimBytes = 2'000'000;
inline constexpr std::size_t kUsageLogKeptLines = 10'000;
// Days counted per day: today and the 89 before it.
inline constexpr int kUsageWindowDays = 90;

std::filesystem::path usage_log_path();

// `t` as local time in RFC 3339 with the fraction of the second it has (none, 3, 6 or 9 digits) and the
// zone's offset ("+01:00", never "Z").
std::string rfc3339_local(std::chrono::system_clock::time_point t);

// Appends one use unless tracking is switched off, keeps the log bounded and broadcasts "usage-recorded".
// Failure: the system's text of the failed open or write.
std::expected<void, std::string> record_snippet_use(
    std::string_view page_id, std::string_view snippet_id, ConfigState& config_state, AppHandle& app,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Deletes the log. Failure: the system's text of the failed deletion.
std::expected<void, std::string> clear_usage_history();

struct UsageStats {
  std::uint64_t total_uses = 0;
  std::unordered_map<std::string, std::uint64_t> uses_per_snippet;
  std::unordered_map<std::string, std::uint64_t> uses_per_page;
  std::unordered_map<std::string, std::uint64_t> uses_per_day;
  std::uint64_t active_days = 0;
  std::uint64_t current_streak = 0;
  std::string first_use_date;
};

// The statistics of a log's text (none: no readable log) as of `today`.
UsageStats usage_stats_from(std::optional<std::string_view> log_text, const std::optional<std::string>& install_date,
                            std::chrono::sys_days today);

// The statistics of "usage.jsonl" as of today's local date; never fails.
UsageStats get_usage_stats(ConfigState& config_state);

std::string to_compact_json(const UsageStats& stats);

// Today's local date.
std::chrono::sys_days local_today();

}  // namespace kestrova
