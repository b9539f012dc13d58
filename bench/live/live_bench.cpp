// Live values against a loopback HTTP server, run by hand:
//   kestrova_live_bench latency <live_http_server.py> [runs]   set_live_enabled to the "live-updated" that
//                                                             carries the value, minus the fetch itself
//   kestrova_live_bench many <live_http_server.py> [count]     that many snippets due at once (each answer
//                                                             200 ms late): peak threads and PSS, time to all
//   kestrova_live_bench idle <live_http_server.py> [seconds]   20 snippets on 5-minute intervals, fetched, then
//                                                             the refresh loop alone: this process's CPU time
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/unit/null_app.hpp"
#include "lib/states.hpp"
#include "live/live.hpp"
#include "platform/curl_http.hpp"
#include "platform/secret_service_store.hpp"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;

// Times each request it passes on.
class TimedHttp : public HttpClient {
 public:
  // The request runs before the lock is taken, so parallel requests are not queued behind each
  // other. With several in flight, the duration kept is that of whichever stored it last.
  std::expected<HttpResponse, std::string> send(const HttpRequest& r) override {
    const auto start = Clock::now();
    auto answer = inner_.send(r);
    std::lock_guard lock(mutex);
    last = Clock::now() - start;
    return answer;
  }
  std::mutex mutex;
  Clock::duration last{};

 private:
  platform::CurlHttpClient inner_;
};

// Counts the "live-updated" events and keeps the last; requests go out for real, timed.
class BenchApp : public testing::NullApp {
 public:
  // Other events are accepted and dropped. The time is taken here, on the emitting thread, so the
  // waiting thread's wake-up delay does not count as latency.
  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    if (event != "live-updated") return {};
    std::lock_guard lock(mutex);
    ++events;
    last_payload = std::move(payload);
    last_event = Clock::now();
    changed.notify_all();
    return {};
  }
  HttpClient& http() override { return http_; }
  SecretStore& secrets() override { return secrets_; }

  TimedHttp http_;
  // Guards the event count, last payload and last event time, which are written by emitting
  // threads and waited on by the benchmarks.
  std::mutex mutex;
  std::condition_variable changed;
  int events = 0;
  std::string last_payload;
  Clock::time_point last_event;

 private:
  platform::SecretServiceStore secrets_;
};

// All snippets share one address, which goes into the JSON as it is and so must hold nothing that
// needs escaping.
AppConfig config_of(int count, const std::string& url) {
  AppConfig c;
  Page p;
  for (int i = 0; i < count; ++i) {
    Snippet s;
    s.id = "s" + std::to_string(i);
    s.content_type = "live";
    s.content = R"({"url":")" + url + R"(","json_path":"n","interval_min":5})";
    p.snippets.push_back(s);
  }
  c.pages.push_back(p);
  return c;
}

// Returns the port the server prints on its first line, or -1. The caller receives the write end
// of the server's standard input and keeps it open while the server is needed.
int start_server(const char* script, int& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return -1;
  if (fork() == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Otherwise the child would hold its own input open and never see its end.
    close(in[1]);
    close(out[0]);
    execlp("python3", "python3", script, static_cast<char*>(nullptr));
    // Reached only if python3 cannot be started. The parent then reads an empty line and returns
    // -1.
    _exit(127);
  }
  close(in[0]);
  // With the parent's copy closed, the read below ends if the child dies without printing a line.
  close(out[1]);
  input = in[1];
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  const auto at = line.find("\"http\": ");
  // The search text is 8 characters long, and stoi stops at the first non-digit: "http": 8123,
  // gives 8123.
  return at == std::string::npos ? -1 : std::stoi(line.substr(at + 8));
}

// Takes the first word of each line as the key, so the name must include its colon. Returns the
// number after it, or -1 if the file or field is absent.
long proc_field(const char* file, const char* name) {
  std::ifstream in(file);
  std::string key;
  while (in >> key) {
    if (key == name) {
      long v = 0;
      in >> v;
      return v;
    }
    std::getline(in, key);
  }
  return -1;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int latency(int port, int runs) {
  BenchApp app;
  std::vector<double> overhead, fetch;
  for (int run = 0; run < runs; ++run) {
    app.states().config = std::make_unique<ConfigState>(
        config_of(1, "http://127.0.0.1:" + std::to_string(port) + "/count?run=" + std::to_string(run)));
    // New states in each run, with a new address, leave no value from the run before to be shown
    // instead of a fetch.
    app.states().live = std::make_unique<LiveState>();
    int before;
    {
      std::lock_guard lock(app.mutex);
      before = app.events;
    }
    const auto start = Clock::now();
    set_live_enabled(app, true);
    if (run == 0) std::printf("first set_live_enabled returned after %.3f ms\n", ms(Clock::now() - start));
    std::unique_lock lock(app.mutex);
    const bool got = app.changed.wait_for(lock, std::chrono::seconds(15), [&] {
      // Two more events than before are needed, the newest no longer loading. The condition is
      // also tested before sleeping, so events that came before the lock was taken are not missed.
      return app.events >= before + 2 && app.last_payload.find("\"loading\":false") != std::string::npos;
    });
    if (!got || app.last_payload.find("\"value\":42") == std::string::npos) {
      std::fprintf(stderr, "no value: %s\n", app.last_payload.c_str());
      return 1;
    }
    const auto total = app.last_event - start;
    std::lock_guard http_lock(app.http_.mutex);
    fetch.push_back(ms(app.http_.last));
    // The fetch is part of the total: 5.0 ms to the event with 3.2 ms in the request leaves 1.8 ms
    // of overhead.
    overhead.push_back(ms(total - app.http_.last));
  }
  // The first run is kept apart so that its one-time costs do not blur the rest. With 21 runs, 20
  // are sorted and the median is the one at index 10, the upper of the middle two.
  auto report = [](const char* what, std::vector<double> v) {
    const double first = v.front();
    std::vector<double> later(v.begin() + 1, v.end());
    std::sort(later.begin(), later.end());
    std::printf("%-28s first %7.3f ms   later: median %7.3f ms  max %7.3f ms  (%zu runs)\n", what, first,
                later[later.size() / 2], later.back(), later.size());
  };
  report("over the fetch itself:", overhead);
  report("the fetch (curl, loopback):", fetch);
  return 0;
}

int many(int port, int count) {
  BenchApp app;
  app.states().config =
      std::make_unique<ConfigState>(config_of(count, "http://127.0.0.1:" + std::to_string(port) + "/delay?ms=200"));
  app.states().live = std::make_unique<LiveState>();
  std::atomic<bool> done{false};
  long peak_threads = 0, peak_pss = 0;
  const long threads_before = proc_field("/proc/self/status", "Threads:");
  const long pss_before = proc_field("/proc/self/smaps_rollup", "Pss:");
  // Samples every 20 ms, so a shorter peak can be missed. Only this thread writes the peaks, and
  // they are read after the join.
  std::thread sampler([&] {
    while (!done) {
      peak_threads = std::max(peak_threads, proc_field("/proc/self/status", "Threads:"));
      peak_pss = std::max(peak_pss, proc_field("/proc/self/smaps_rollup", "Pss:"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = Clock::now();
  set_live_enabled(app, true);
  {
    std::unique_lock lock(app.mutex);
    // Waits for one event more than there are snippets, with no time limit.
    app.changed.wait(lock, [&] { return app.events >= count + 1; });
  }
  // Taken before the sampler is stopped, so its last sleep is not counted.
  const auto took = Clock::now() - start;
  done = true;
  sampler.join();
  std::printf("%d snippets due at once, each answer 200 ms late: all values in %.1f s\n", count, ms(took) / 1000);
  std::printf("threads: %ld before, peak %ld (the sampler included)\n", threads_before, peak_threads);
  std::printf("PSS: %ld kB before, peak %ld kB\n", pss_before, peak_pss);
  return 0;
}

int idle(int port, int seconds) {
  BenchApp app;
  app.states().config = std::make_unique<ConfigState>(config_of(20, "http://127.0.0.1:" + std::to_string(port) + "/count"));
  app.states().live = std::make_unique<LiveState>();
  set_live_enabled(app, true);
  {
    std::unique_lock lock(app.mutex);
    // The 20 snippets and one further event must be in before the loop starts, which keeps the
    // first fetches out of the measured CPU time.
    app.changed.wait(lock, [&] { return app.events >= 21; });
  }
  std::thread([&app] { live_refresh_loop(app); }).detach();
  // User and system time of the whole process, all threads together, in microseconds.
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_sec * 1e6 + u.ru_stime.tv_usec;
  };
  const double before = cpu();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = cpu() - before;
  // For 6000 microseconds over 60 s this prints 6.000 ms and 6000 / 10000 / 60 = 0.0100 %.
  std::printf("20 live snippets, refresh loop over %d s: %.3f ms CPU (%.4f %% of one core), %d broadcasts\n", seconds,
              used / 1000, used / 1e4 / seconds, app.events - 21);
  return 0;
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s latency|many <live_http_server.py> [n]\n", argv[0]);
    return 2;
  }
  int input = -1;
  const int port = kestrova::start_server(argv[2], input);
  if (port <= 0) return 1;
  const std::string mode = argv[1];
  // Any mode other than latency and idle runs many.
  const int rc = mode == "latency" ? kestrova::latency(port, argc > 3 ? std::atoi(argv[3]) : 21)
                 : mode == "idle"  ? kestrova::idle(port, argc > 3 ? std::atoi(argv[3]) : 60)
                                   : kestrova::many(port, argc > 3 ? std::atoi(argv[3]) : 1000);
  // Closing its input is the only sign to stop that the server gets, so it comes before the wait,
  // which blocks until the server has ended.
  close(input);
  wait(nullptr);
  std::fflush(stdout);
  // Ends the process without running static destructors or waiting for the detached refresh loop.
  // It need not flush stdio either, hence the flush just before.
  std::_Exit(rc);
}
