// The usage log: a use appended as one JSON line (the log kept bounded), the history cleared, and the
// statistics read back from the lines, by local day.
#include "lib/usage_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/config_store.hpp"
#include "lib/files.hpp"
#include "lib/json.hpp"
#include "lib/states.hpp"
#include "lib/text.hpp"

namespace kestrova {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

constexpr std::string_view kUsageLogName = "usage.jsonl";

std::string two_digits(long n) {
  std::string s = std::to_string(n);
  return n < 10 ? "0" + s : s;
}

// The lines of a text split at "\n": a piece after the last "\n" only when not empty, a final "\r" dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Keeps the newest lines once the log has grown past its size limit. Every failure here is passed over: the
// use is recorded either way.
void trim_log(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size <= kUsageLogTrimBytes) return;
  const auto text = read_regular_file(path);
  if (!text) return;
  const auto lines = split_lines(*text);
  if (lines.size() <= kUsageLogKeptLines) return;
  std::string kept;
  kept.reserve(text->size());
  for (std::size_t i = lines.size() - kUsageLogKeptLines; i < lines.size(); ++i) {
    kept.append(lines[i]);
    kept.push_back('\n');
  }
  // Through a temporary file renamed over the log, so a crash keeps the old log.
  static_cast<void>(write_file_atomically(path, kept));
}

// A date of the form "%Y-%m-%d" in the first ten bytes of `text`.
std::optional<chr::sys_days> leading_date(std::string_view text) {
  if (text.size() < 10) return std::nullopt;
  const std::string_view d = text.substr(0, 10);
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (d[i] < '0' || d[i] > '9') return std::nullopt;
      n = n * 10 + (d[i] - '0');
    }
    return n;
  };
  if (d[4] != '-' || d[7] != '-') return std::nullopt;
  const auto y = digits(0, 4);
  const auto m = digits(5, 2);
  const auto day = digits(8, 2);
  if (!y || !m || !day) return std::nullopt;
  const chr::year_month_day ymd{chr::year{*y}, chr::month{static_cast<unsigned>(*m)},
                                chr::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days{ymd};
}

std::string date_text(chr::sys_days day) {
  const chr::year_month_day ymd{day};
  std::string y = std::to_string(static_cast<int>(ymd.year()));
  while (y.size() < 4) y.insert(y.begin(), '0');
  return y + "-" + two_digits(static_cast<unsigned>(ymd.month())) + "-" + two_digits(static_cast<unsigned>(ymd.day()));
}

struct LineEvent {
  std::string_view ts;
  std::string_view page_id;
  std::string_view snippet_id;
};

// One log line as an event: an object with the texts `ts`, `page_id` and `snippet_id`, and `type` a text when
// present; other members are ignored, a member given twice makes the line unreadable.
std::optional<LineEvent> read_event(const json::Value& v) {
  const auto* members = v.as_object();
  if (members == nullptr) return std::nullopt;
  const std::string* ts = nullptr;
  const std::string* page = nullptr;
  const std::string* snippet = nullptr;
  bool type_seen = false;
  for (const auto& m : *members) {
    const std::string** slot = nullptr;
    if (m.key == "ts") {
      slot = &ts;
    } else if (m.key == "page_id") {
      slot = &page;
    } else if (m.key == "snippet_id") {
      slot = &snippet;
    } else if (m.key == "type") {
      if (type_seen || !m.value.is_string()) return std::nullopt;
      type_seen = true;
      continue;
    } else {
      continue;
    }
    if (*slot != nullptr) return std::nullopt;
    *slot = m.value.as_string();
    if (*slot == nullptr) return std::nullopt;
  }
  if (ts == nullptr || page == nullptr || snippet == nullptr) return std::nullopt;
  return LineEvent{*ts, *page, *snippet};
}

}  // namespace

fs::path usage_log_path() { return config_dir() / kUsageLogName; }

std::string rfc3339_local(chr::system_clock::time_point t) {
  const auto seconds = chr::floor<chr::seconds>(t);
  const auto nanos = chr::duration_cast<chr::nanoseconds>(t - seconds).count();
  const std::time_t tt = chr::system_clock::to_time_t(seconds);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  std::string out(buf, n);
  if (nanos != 0) {
    std::string digits = std::to_string(nanos);
    digits.insert(digits.begin(), 9 - digits.size(), '0');
    if (nanos % 1'000'000 == 0) {
      digits.resize(3);
    } else if (nanos % 1'000 == 0) {
      digits.resize(6);
    }
    out += "." + digits;
  }
  // tm_gmtoff is in seconds; the stamp carries whole minutes, rounded.
  const long offset_minutes = (local.tm_gmtoff >= 0 ? local.tm_gmtoff + 30 : local.tm_gmtoff - 30) / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  out += offset_minutes < 0 ? "-" : "+";
  out += two_digits(magnitude / 60) + ":" + two_digits(magnitude % 60);
  return out;
}

std::expected<void, std::string> record_snippet_use(std::string_view page_id, std::string_view snippet_id,
                                                    ConfigState& config_state, AppHandle& app,
                                                    chr::system_clock::time_point now) {
  const auto tracking = config_state.config.with([](const AppConfig& c) { return c.usage_tracking_enabled; });
  if (tracking == false) return {};

  json::Writer w(false);
  w.begin_object();
  w.key("ts");
  w.string(rfc3339_local(now));
  w.key("page_id");
  w.string(page_id);
  w.key("snippet_id");
  w.string(snippet_id);
  w.key("type");
  w.string("use");
  w.end_object();
  std::string line = w.take();
  line.push_back('\n');

  const fs::path path = usage_log_path();
  // Non-blocking: a named pipe in the log's place must not hold the call until someone reads it.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string("the usage log is not a regular file"));
  }
  // A log whose last line was cut short (a crash, a hand edit) would merge it with this use and lose both.
  if (st.st_size > 0) {
    char last = '\n';
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
  }
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);

  trim_log(path);
  static_cast<void>(app.emit("usage-recorded", "null"));
  return {};
}

std::expected<void, std::string> clear_usage_history() {
  const fs::path path = usage_log_path();
  std::error_code ec;
  static_cast<void>(fs::symlink_status(path, ec));
  if (ec) return {};
  if (::unlink(path.c_str()) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

UsageStats usage_stats_from(std::optional<std::string_view> log_text, const std::optional<std::string>& install_date,
                            chr::sys_days today) {
  UsageStats stats;
  std::set<chr::sys_days> active;
  std::optional<chr::sys_days> earliest;
  if (log_text) {
    for (std::string_view line : split_lines(*log_text)) {
      line = trim_space(line);
      // A line with a bad byte is passed over like any other broken line; the rest of the log still counts.
      if (line.empty() || !json::is_valid_utf8(line)) continue;
      const auto value = json::parse(line);
      if (!value) continue;
      const auto event = read_event(*value);
      if (!event) continue;
      ++stats.uses_per_snippet[std::string(event->snippet_id)];
      if (!event->page_id.empty()) ++stats.uses_per_page[std::string(event->page_id)];
      if (const auto day = leading_date(event->ts)) {
        active.insert(*day);
        if (!earliest || *day < *earliest) earliest = *day;
        ++stats.uses_per_day[std::string(event->ts.substr(0, 10))];
      }
      ++stats.total_uses;
    }
  }

  const chr::sys_days cutoff = today - chr::days{kUsageWindowDays - 1};
  std::erase_if(stats.uses_per_day, [&](const auto& entry) { return *leading_date(entry.first) < cutoff; });

  chr::sys_days day = active.contains(today) ? today : today - chr::days{1};
  while (active.contains(day)) {
    ++stats.current_streak;
    day -= chr::days{1};
  }
  stats.active_days = active.size();

  std::optional<chr::sys_days> first;
  if (install_date) first = leading_date(*install_date);
  if (!first) first = earliest;
  stats.first_use_date = date_text(first.value_or(today));
  return stats;
}

chr::sys_days local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return chr::sys_days{chr::year{local.tm_year + 1900} / chr::month{static_cast<unsigned>(local.tm_mon + 1)} /
                       chr::day{static_cast<unsigned>(local.tm_mday)}};
}

UsageStats get_usage_stats(ConfigState& config_state) {
  const fs::path path = usage_log_path();
  // Statistics have no failure of their own: a log that cannot be read counts as empty.
  const auto text = read_regular_file(path);
  if (!text && !(text.error().kind == ReadFailure::system && text.error().error == ENOENT))
    std::fprintf(stderr, "kestrova: cannot read %s (%s): no usage is counted\n", path.c_str(),
                 text.error().reason.c_str());
  const chr::sys_days today = local_today();
  const auto install_date = config_state.config.with([](const AppConfig& c) { return c.install_date; });
  return usage_stats_from(text ? std::optional<std::string_view>(*text) : std::nullopt, install_date, today);
}

std::string to_compact_json(const UsageStats& stats) {
  json::Writer w(false);
  auto counts = [&](std::string_view key, const std::unordered_map<std::string, std::uint64_t>& map) {
    w.key(key);
    w.begin_object();
    for (const auto& [k, n] : map) {
      w.key(k);
      w.number(n);
    }
    w.end_object();
  };
  w.begin_object();
  w.key("total_uses");
  w.number(stats.total_uses);
  counts("uses_per_snippet", stats.uses_per_snippet);
  counts("uses_per_page", stats.uses_per_page);
  counts("uses_per_day", stats.uses_per_day);
  w.key("active_days");
  w.number(stats.active_days);
  w.key("current_streak");
  w.number(stats.current_streak);
  w.key("first_use_date");
  w.string(stats.first_use_date);
  w.end_object();
  return w.take();
}

}  // namespace kestrova
