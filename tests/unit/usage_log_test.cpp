// The usage log and its statistics, under a throwaway XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "fake_app.hpp"
#include "lib/usage_log.hpp"
#include "temp_folder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
namespace chr = std::chrono;

using testing::read_file;

// Each test gets its own config folder through home_ and an app_ that collects emitted events.
// use() writes through the real logging call with a fixed time, and the tests then read the file
// back or count events, so neither the clock nor the machine's time zone can change a result.
class UsageLog : public ::testing::Test {
 protected:
  // Berlin is still on winter time on the date of kNoon, hence the +01:00 in the expected stamps.
  // tzset makes the C library take up the new TZ value.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  // This also undoes the zone switches that a test makes in its own body.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  fs::path log() const { return base_ / "kestrova" / "usage.jsonl"; }
  // Replaces the whole log. Binary mode keeps "\r\n" as given, and the temporary stream closes at
  // the end of the statement, so the text is on disk before the next call opens the file.
  void write_log(std::string_view text) {
    fs::create_directories(log().parent_path());
    std::ofstream(log(), std::ios::binary) << text;
  }
  std::expected<void, std::string> use(std::string_view page, std::string_view snippet) {
    return record_snippet_use(page, snippet, config(), app_, kNoon);
  }

  // 2025-03-14 11:26:53 UTC, which is 12:26:53 in Berlin.
  static constexpr chr::system_clock::time_point kNoon{chr::seconds{1741951613}};
  ConfigState& config() { return *app_.states().config; }
  // The list grows over the whole test, so later checks compare running totals, not the events of
  // the last call.
  std::vector<std::string> events() {
    std::vector<std::string> names;
    for (const auto& e : app_.emitted()) names.push_back(e.event + " " + e.payload);
    return names;
  }

  // home_ must stay declared before base_, which is initialised from its path; members are built
  // in declaration order.
  testing::TempConfigHome home_{"usage"};
  const fs::path base_ = home_.path();
  testing::FakeApp app_;
};

// The fraction is written with no digits, or with three, six or nine, whichever is the shortest
// that loses nothing: 589793200 ns needs all nine, although it ends in two zeros.
TEST_F(UsageLog, StampsAreLocalRfc3339WithTheFractionTheyHave) {
  const struct {
    chr::nanoseconds fraction;
    const char* stamp;
  } cases[] = {
      {chr::nanoseconds{0}, "2025-03-14T12:26:53+01:00"},
      {chr::milliseconds{589}, "2025-03-14T12:26:53.589+01:00"},
      {chr::microseconds{589793}, "2025-03-14T12:26:53.589793+01:00"},
      {chr::nanoseconds{589793200}, "2025-03-14T12:26:53.589793200+01:00"},
      {chr::nanoseconds{1}, "2025-03-14T12:26:53.000000001+01:00"},
  };
  for (const auto& c : cases) {
    // The cast is needed because the system clock's own tick may be coarser than a nanosecond; the
    // 1 ns case holds only where it is not.
    EXPECT_EQ(rfc3339_local(kNoon + chr::duration_cast<chr::system_clock::duration>(c.fraction)), c.stamp);
  }
  setenv("TZ", "America/St_Johns", 1);  // half an hour off, west of UTC, in summer time
  tzset();
  // 11:26:53 less two and a half hours is 08:56:53; the minutes of a negative offset must be
  // carried too.
  EXPECT_EQ(rfc3339_local(kNoon), "2025-03-14T08:56:53-02:30");
  setenv("TZ", "UTC", 1);
  tzset();
  // A zero offset is spelled +00:00, not Z.
  EXPECT_EQ(rfc3339_local(kNoon), "2025-03-14T11:26:53+00:00");
  // Just after local midnight the local date is written, though UTC is still on the day before.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  // 1741966200 is 15:30:00 UTC on 14 March; nine hours more gives 00:30 on the 15th.
  EXPECT_EQ(rfc3339_local(chr::system_clock::time_point{chr::seconds{1741966200}}), "2025-03-15T00:30:00+09:00");
}

// An empty page id is still recorded, and quotes inside an id are escaped so that the line stays
// valid JSON.
TEST_F(UsageLog, RecordsOneLinePerUseUnlessTrackingIsOff) {
  ASSERT_TRUE(use("page-1", "snp-\"1\""));
  ASSERT_TRUE(use("", "snp-2"));
  EXPECT_EQ(read_file(log()),
            "{\"ts\":\"2025-03-14T12:26:53+01:00\",\"page_id\":\"page-1\",\"snippet_id\":\"snp-\\\"1\\\"\",\"type\":\"use\"}\n"
            "{\"ts\":\"2025-03-14T12:26:53+01:00\",\"page_id\":\"\",\"snippet_id\":\"snp-2\",\"type\":\"use\"}\n");
  EXPECT_EQ(events(), (std::vector<std::string>{"usage-recorded null", "usage-recorded null"}));
  // What was used, and when, is the user's alone, as config.json is.
  EXPECT_EQ(std::filesystem::status(log()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // With tracking off the call still succeeds but emits nothing, so the count stays at 2 until
  // tracking is on again.
  config().config.with([](AppConfig& c) { c.usage_tracking_enabled = false; });
  ASSERT_TRUE(use("page-1", "snp-3"));
  EXPECT_EQ(events().size(), 2u);
  config().config.with([](AppConfig& c) { c.usage_tracking_enabled = true; });
  ASSERT_TRUE(use("page-1", "snp-3"));
  EXPECT_EQ(events().size(), 3u);
}

TEST_F(UsageLog, UnwritableLogGivesTheSystemsText) {
  fs::create_directories(log());  // a folder where the file should be
  EXPECT_EQ(use("p", "s").error(), "Is a directory (os error 21)");
  EXPECT_TRUE(events().empty());
  // Just the form of the message is checked here, because the error number for deleting a folder
  // as a file differs between systems.
  EXPECT_NE(clear_usage_history().error().find("(os error "), std::string::npos);
}

std::string lines(std::size_t count, std::size_t width, std::string_view end = "\n") {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = std::to_string(i);
    line.resize(width, 'x');
    text += line;
    text += end;
  }
  return text;
}

// The log is read back only past its size limit, and then keeps its newest lines.
TEST_F(UsageLog, TrimKeepsTheNewestLines) {
  // 15000 lines of 21 bytes are 315000 bytes: above the 10000 lines a trim keeps, yet below the
  // size that sets one off.
  const std::string small = lines(15000, 20);
  write_log(small);
  ASSERT_TRUE(use("p", "s"));
  const std::string grown = read_file(log());  // not read back: only the new line was added
  EXPECT_TRUE(grown.starts_with(small));
  EXPECT_EQ(std::count(grown.begin(), grown.end(), '\n'), 15001);

  // 10000 lines of 202 bytes are about 2 MB, past the size limit. The append makes 10001 lines, so
  // one is dropped, and the rewrite turns "\r\n" into "\n".
  write_log(lines(10000, 200, "\r\n"));
  ASSERT_TRUE(use("p", "s"));
  std::string after = read_file(log());
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 10000);
  EXPECT_EQ(after.find('\r'), std::string::npos);
  EXPECT_TRUE(after.starts_with("1xxx"));  // line 0 went
  EXPECT_TRUE(after.ends_with("\"type\":\"use\"}\n"));

  // Exactly 10000 lines after the append: left as they are.
  write_log(lines(9999, 201));
  ASSERT_TRUE(use("p", "s"));
  EXPECT_TRUE(read_file(log()).starts_with("0xxx"));

  // A bad byte in one line: trimmed all the same.
  write_log("\xff" + lines(10001, 201));
  ASSERT_TRUE(use("p", "s"));
  after = read_file(log());
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 10000);
  EXPECT_TRUE(after.starts_with("2xxx"));
  EXPECT_EQ(events().size(), 4u);
}

// A last line cut short keeps its own line; the new use is never merged into it.
TEST_F(UsageLog, AppendStartsOnANewLine) {
  // A complete object that lacks its final newline and its type field. The first append has to
  // supply the newline, the second must not add another, which gives three newlines in all.
  const std::string cut = R"({"ts":"2025-03-14T10:00:00+01:00","page_id":"p","snippet_id":"a"})";
  write_log(cut);
  ASSERT_TRUE(use("p", "b"));
  ASSERT_TRUE(use("p", "c"));
  const std::string text = read_file(log());
  EXPECT_TRUE(text.starts_with(cut + "\n{"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  const UsageStats stats = usage_stats_from(text, std::nullopt, chr::sys_days{chr::year{2025} / 3 / 14});
  EXPECT_EQ(stats.uses_per_snippet, (std::unordered_map<std::string, std::uint64_t>{{"a", 1}, {"b", 1}, {"c", 1}}));
}

TEST_F(UsageLog, ClearDeletesTheLog) {
  // Clearing when there is no log yet counts as success.
  EXPECT_TRUE(clear_usage_history());
  ASSERT_TRUE(use("p", "s"));
  EXPECT_TRUE(clear_usage_history());
  EXPECT_FALSE(fs::exists(log()));
  config().config.with([](AppConfig& c) { c.install_date = "2024-05-06"; });
  // A missing log gives empty statistics rather than an error, and the first use date then comes
  // from the install date.
  const UsageStats stats = get_usage_stats(config());
  EXPECT_EQ(stats.total_uses, 0u);
  EXPECT_EQ(stats.first_use_date, "2024-05-06");
  EXPECT_EQ(to_compact_json(stats),
            R"({"total_uses":0,"uses_per_snippet":{},"uses_per_page":{},"uses_per_day":{},"active_days":0,)"
            R"("current_streak":0,"first_use_date":"2024-05-06"})");
}

// The same day as kNoon, passed in so that streaks and the window do not depend on the real date.
constexpr chr::sys_days kToday = chr::sys_days{chr::year{2025} / 3 / 14};

// The values are spliced in without escaping, which lets a test put a raw bad byte into a line.
std::string event(std::string_view ts, std::string_view page = "p", std::string_view snippet = "s") {
  return R"({"ts":")" + std::string(ts) + R"(","page_id":")" + std::string(page) + R"(","snippet_id":")" +
         std::string(snippet) + R"(","type":"use"})" + "\n";
}

// A line counts towards the total when it is an object with usable fields; type may be absent or
// any string, and unknown fields are ignored. A repeated field, a type that is not a string, or an
// array loses the line.
TEST(UsageStatsFrom, CountsReadableLinesAndSkipsTheRest) {
  const std::string log = event("2025-03-14T10:00:00+01:00", "p1", "a") + "\n   \r\n" +
                          "{broken\n" +
                          R"({"ts":"2025-03-13T10:00:00Z","page_id":"","snippet_id":"b"})" "\r\n" +
                          R"({"ts":"2025-03-13","page_id":"p2","snippet_id":"a","type":"other","extra":[1]})" "\n" +
                          R"({"ts":"x","page_id":"p2","snippet_id":"a","snippet_id":"a"})" "\n" +
                          R"({"ts":"x","page_id":"p2","snippet_id":"a","type":5})" "\n" +
                          R"({"ts":"2025-03-1","page_id":"p2","snippet_id":"c"})" "\n" +
                          R"({"ts":"2025-02-30T00:00:00","page_id":"p2","snippet_id":"c"})" "\n" +
                          R"({"ts":"2025-03-1\u00e9","page_id":"p2","snippet_id":"c"})" "\n" +
                          R"(["ts","page_id","snippet_id"])" "\n";
  // Six lines count: one for p1, one with an empty page, and four for p2. The three with snippet c
  // have no valid date, so they add to the total, snippet and page counts but to no day. The empty
  // page id gets no entry in uses_per_page.
  const UsageStats stats = usage_stats_from(log, std::nullopt, kToday);
  EXPECT_EQ(stats.total_uses, 6u);
  EXPECT_EQ(stats.uses_per_snippet, (std::unordered_map<std::string, std::uint64_t>{{"a", 2}, {"b", 1}, {"c", 3}}));
  EXPECT_EQ(stats.uses_per_page, (std::unordered_map<std::string, std::uint64_t>{{"p1", 1}, {"p2", 4}}));
  EXPECT_EQ(stats.uses_per_day,
            (std::unordered_map<std::string, std::uint64_t>{{"2025-03-14", 1}, {"2025-03-13", 2}}));
  EXPECT_EQ(stats.active_days, 2u);
  EXPECT_EQ(stats.current_streak, 2u);
  // The earliest date wins, not the first line, which is from the 14th.
  EXPECT_EQ(stats.first_use_date, "2025-03-13");

  // One bad byte costs its own line only.
  EXPECT_EQ(usage_stats_from(event("2025-03-14T09:00:00+01:00", "p\xff", "a") + log, std::nullopt, kToday).total_uses,
            6u);
  // Here the byte spoils the first event itself, so 6 becomes 5.
  EXPECT_EQ(usage_stats_from("\xff" + log, std::nullopt, kToday).total_uses, 5u);
}

// The window is today and the 89 days before it, and it limits uses_per_day alone: a use 90 days
// ago still sets active_days and the first use date. A streak may end yesterday, so a day without
// a use so far does not break it.
TEST(UsageStatsFrom, StreaksWindowAndFirstUseDate) {
  const struct {
    const char* name;
    std::vector<const char*> days;
    std::optional<std::string> install_date;
    std::uint64_t streak;
    std::size_t days_in_window;
    const char* first_use;
  } cases[] = {
      {"only yesterday", {"2025-03-13"}, {}, 1, 1, "2025-03-13"},
      {"today and yesterday", {"2025-03-14", "2025-03-13"}, {}, 2, 2, "2025-03-13"},
      {"only the day before yesterday", {"2025-03-12"}, {}, 0, 1, "2025-03-12"},
      {"89 days ago is in the window", {"2024-12-15"}, {}, 0, 1, "2024-12-15"},
      {"90 days ago is not", {"2024-12-14"}, {}, 0, 0, "2024-12-14"},
      {"a future day is no part of the streak", {"2025-03-15"}, {}, 0, 1, "2025-03-15"},
      {"install date wins, even a later one", {"2025-03-01"}, "2025-03-10", 0, 1, "2025-03-10"},
      {"install date with a time after it", {}, "2024-01-02T03:04:05", 0, 0, "2024-01-02"},
      {"unusable install date", {}, "2024-1-2", 0, 0, "2025-03-14"},
  };
  for (const auto& c : cases) {
    std::string log;
    for (const char* day : c.days) log += event(std::string(day) + "T08:00:00+01:00");
    const UsageStats stats = usage_stats_from(log, c.install_date, kToday);
    EXPECT_EQ(stats.current_streak, c.streak) << c.name;
    EXPECT_EQ(stats.uses_per_day.size(), c.days_in_window) << c.name;
    EXPECT_EQ(stats.first_use_date, c.first_use) << c.name;
    EXPECT_EQ(stats.active_days, c.days.size()) << c.name;
  }

  // A streak runs past the 90-day window when every day is active.
  std::string long_run;
  for (int i = 0; i < 120; ++i) {
    const chr::year_month_day d{kToday - chr::days{i}};
    char buf[16];
    // Zero padding matters, since a date such as 2025-3-1 would not be read as a day.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    long_run += event(buf);
  }
  const UsageStats stats = usage_stats_from(long_run, std::nullopt, kToday);
  EXPECT_EQ(stats.current_streak, 120u);
  EXPECT_EQ(stats.uses_per_day.size(), 90u);
}

}  // namespace
}  // namespace kestrova
