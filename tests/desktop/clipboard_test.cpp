// The clipboard history against the real GTK clipboard of a private X display, with xclip and a small
// owner program playing the other programs. The GTK main loop runs on the main thread, as in the program;
// the tests run on a thread of their own and wait for conditions with deadlines.
//   kestrova_clipboard_desktop_tests <kestrova_clipboard_owner>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "../unit/image_fixtures.hpp"
#include "../unit/null_app.hpp"
#include "lib/app_handle.hpp"
#include "lib/base64.hpp"
#include "lib/clipboard.hpp"
#include "lib/png.hpp"
#include "lib/states.hpp"
#include "platform/gtk_clipboard.hpp"
#include "platform/main_thread.hpp"

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string owner_program;
fs::path scratch;

// Keeps the times of the history's "clipboard-changed" events; no hotkeys, requests or dialogs in these tests.
class DesktopApp : public testing::NullApp {
 public:
  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex_);
    if (event == "clipboard-changed" && payload == "null") changes_.push_back(Clock::now());
    return {};
  }
  platform::GtkSystemClipboard& clipboard() override { return clipboard_; }

  std::vector<Clock::time_point> changes() {
    std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  platform::GtkSystemClipboard clipboard_;
  std::mutex mutex_;
  std::vector<Clock::time_point> changes_;
};

DesktopApp* app = nullptr;

template <typename F>
bool wait_until(F condition, std::chrono::milliseconds deadline = 5000ms) {
  const auto end = Clock::now() + deadline;
  while (!condition()) {
    if (Clock::now() > end) return condition();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Another program copies: xclip takes the selection with the bytes of `data` as `target`.
void xclip_copy(const std::string& data, const std::string& target = "UTF8_STRING") {
  const fs::path file = scratch / "xclip-in";
  std::ofstream(file, std::ios::binary) << data;
  const std::string cmd = "xclip -selection clipboard -t " + target + " -i " + shell_quote(file) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// What another program pastes.
std::string xclip_paste(const std::string& target = "UTF8_STRING") {
  const std::string cmd = "xclip -selection clipboard -t " + target + " -o 2>/dev/null";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::string out;
  char buffer[65536];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

using testing::png_file;
using testing::test_image;

ClipboardState& state() { return *app->states().clipboard; }
std::vector<ClipboardItem> history() { return get_clipboard_history(state()); }

std::vector<std::string> texts() {
  std::vector<std::string> out;
  for (const ClipboardItem& i : history()) out.push_back(i.type == ClipboardItem::Type::text ? i.text : "<image>");
  return out;
}

void use_config(bool include_text, bool include_images) {
  Page page;
  page.id = "page-clip";
  page.name = "Clipboard";
  page.kind = "clipboard";
  page.cell_budget = 24;
  page.clipboard_config = ClipboardConfig{24, include_text, include_images};
  AppConfig config;
  config.hotkey = "Ctrl+Space";
  config.pages = {page};
  app->states().config->config.set(config);
}

RgbaImage decode_item(const ClipboardItem& item) {
  EXPECT_TRUE(item.data_url.starts_with("data:image/png;base64,"));
  auto bytes = base64_decode(std::string_view(item.data_url).substr(22));
  EXPECT_TRUE(bytes);
  auto image = decode_png(bytes.value_or(std::vector<std::uint8_t>{}));
  EXPECT_TRUE(image);
  return image.value_or(RgbaImage{});
}

// The most virtual memory the process has had, in kB: an allocation counts even before it is touched.
long long vm_peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmPeak:")) return std::stoll(line.substr(7));
  return -1;
}

// First of the suite, while the process is still small: a header asking for 1.2 to 1.6 GB must be refused
// before the decoder allocates it.
TEST(ClipboardImageDecoding, AHugeHeaderIsRefusedWithoutTheAllocation) {
  const std::string ppm = "P6\n20000 20000\n255\n" + std::string(64, '\x7f');
  // A filtered drawing: small to send, any amount of work to draw.
  const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="6000" height="6000"><filter id="f">)svg"
                          R"svg(<feGaussianBlur stdDeviation="900"/></filter><rect width="6000" height="6000" filter="url(#f)"/></svg>)svg";
  const std::vector<std::uint8_t> png = testing::png_claiming(20000, 20000);
  const struct {
    const char* target;
    std::vector<std::uint8_t> bytes;
    std::string refusal;
  } cases[] = {
      {"image/png", png, "image too large"},
      {"image/x-portable-pixmap", std::vector<std::uint8_t>(ppm.begin(), ppm.end()),
       "not a format taken from the clipboard: image/x-portable-pixmap"},
      {"image/svg+xml", std::vector<std::uint8_t>(svg.begin(), svg.end()),
       "not a format taken from the clipboard: image/svg+xml"},
  };
  for (const auto& c : cases) {
    const long long before = vm_peak_kb();
    const auto start = std::chrono::steady_clock::now();
    auto image = platform::decode_clipboard_image(c.target, c.bytes);
    ASSERT_FALSE(image) << c.target;
    EXPECT_EQ(image.error(), c.refusal) << c.target;
    EXPECT_LT(vm_peak_kb() - before, 512 * 1024) << c.target;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.target;
  }
  // Within the limit, the same way decodes.
  const RgbaImage small = test_image(5, 4);
  const std::string small_png = png_file(small);
  auto image = platform::decode_clipboard_image("image/png", std::vector<std::uint8_t>(small_png.begin(), small_png.end()));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->pixels, small.pixels);
}

int barriers = 0;

class Clipboard : public ::testing::Test {
 protected:
  // A fresh history. The watcher may still be busy with a change the last test made; it polls in order, so
  // once a marker copied now has been captured, nothing older can arrive any more. The first test needs no
  // marker: before it there is only what was on the clipboard at the start, which must never show up.
  void SetUp() override {
    use_config(true, true);
    if (barriers++ > 0) {
      const std::string marker = "barrier " + std::to_string(barriers);
      xclip_copy(marker);
      ASSERT_TRUE(wait_until([&] { return !history().empty() && history()[0].text == marker; }));
    }
    clear_clipboard_history(state(), *app);
  }
};

TEST_F(Clipboard, WhatWasThereAtTheStartIsNotCapturedButACopyIsWithinASecond) {
  const std::size_t events = app->changes().size();
  const auto copied = Clock::now();
  xclip_copy("first copy");
  ASSERT_TRUE(wait_until([] { return !history().empty(); }, 3000ms));
  const auto changes = app->changes();
  ASSERT_GT(changes.size(), events);
  std::printf("copy to clipboard-changed: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(changes.back() - copied).count()));
  EXPECT_EQ(texts(), (std::vector<std::string>{"first copy"}));  // "present at start" never was
}

TEST_F(Clipboard, TextAndImageAtOnceGiveTheTextUnlessTextIsExcluded) {
  const RgbaImage image = test_image(21, 13);
  const fs::path file = scratch / "owner.png";
  std::ofstream(file, std::ios::binary) << png_file(image);

  for (bool include_text : {true, false}) {
    use_config(include_text, true);
    clear_clipboard_history(state(), *app);
    const std::string cmd = "exec " + shell_quote(owner_program) + " 'cells A1:B2' " + shell_quote(file);
    std::unique_ptr<FILE, decltype(&pclose)> owner(popen(cmd.c_str(), "r"), pclose);
    char line[16] = {};
    ASSERT_TRUE(owner && std::fgets(line, sizeof line, owner.get()) && std::string(line) == "ready\n");

    ASSERT_TRUE(wait_until([] { return !history().empty(); }));
    auto items = history();
    ASSERT_EQ(items.size(), 1u);
    if (include_text) {
      EXPECT_EQ(items[0].text, "cells A1:B2");
    } else {
      ASSERT_EQ(items[0].type, ClipboardItem::Type::image);
      EXPECT_EQ(items[0].width, 21u);
      EXPECT_EQ(decode_item(items[0]).pixels, image.pixels);
    }
    // Another copy takes the selection; the owner then ends (pclose waits for it). Its capture, when text
    // is wanted, must be over before the next round empties the history.
    xclip_copy("after the owner");
    owner.reset();
    if (include_text) {
      ASSERT_TRUE(wait_until([] { return history()[0].text == "after the owner"; }));
    }
  }
}

TEST_F(Clipboard, CopiesInQuickSuccessionEachLand) {
  for (int round = 0; round < 3; ++round) {
    const std::string one = "quick " + std::to_string(round) + "a", two = "quick " + std::to_string(round) + "b";
    xclip_copy(one);
    std::this_thread::sleep_for(100ms);  // the user's pace, not a wait for the program
    xclip_copy(two);
    ASSERT_TRUE(wait_until([&] { return !history().empty() && history()[0].text == two; })) << round;
  }
  EXPECT_EQ(texts(), (std::vector<std::string>{"quick 2b", "quick 2a", "quick 1b", "quick 1a", "quick 0b", "quick 0a"}));
}

TEST_F(Clipboard, ACopyMarkedSecretIsNotKept) {
  const std::string cmd = "exec " + shell_quote(owner_program) + " --secret 'hunter2'";
  std::unique_ptr<FILE, decltype(&pclose)> owner(popen(cmd.c_str(), "r"), pclose);
  char line[64] = {};
  ASSERT_TRUE(owner && std::fgets(line, sizeof line, owner.get()) && std::string(line) == "ready\n");
  // The watcher has looked once it asked for the hint.
  ASSERT_TRUE(std::fgets(line, sizeof line, owner.get()));
  EXPECT_EQ(std::string(line), "served x-kde-passwordManagerHint\n");
  xclip_copy("after the secret");
  owner.reset();
  ASSERT_TRUE(wait_until([] { return !history().empty(); }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"after the secret"}));
}

// How many copies of a text this process's writable memory holds. The text is given with every byte flipped,
// so that the search itself holds no copy of it.
std::size_t copies_in_memory(const std::string& flipped) {
  std::ifstream maps("/proc/self/maps");
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  std::size_t found = 0;
  // A mapping of its own, given back at the end: what it read leaves no copy behind, and its own bytes are
  // not counted.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  auto* chunk = static_cast<char*>(::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  const auto mine = [&](unsigned long long address) {
    return address >= reinterpret_cast<std::uintptr_t>(chunk) && address < reinterpret_cast<std::uintptr_t>(chunk) + kChunk;
  };
  for (std::string line; std::getline(maps, line);) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3 || perms[0] != 'r' || perms[1] != 'w')
      continue;
    // Chunks overlap by the text's length; a copy in the overlap is left to the next chunk.
    const std::size_t step = kChunk - flipped.size();
    for (unsigned long long at = from; at < to; at += step) {
      const ssize_t n = ::pread(mem, chunk, std::min<unsigned long long>(kChunk, to - at),
                                static_cast<off_t>(at));
      if (n < static_cast<ssize_t>(flipped.size())) break;
      const bool last = at + static_cast<unsigned long long>(n) >= to;
      for (std::size_t i = 0; i + flipped.size() <= static_cast<std::size_t>(n) && (last || i < step); ++i) {
        std::size_t k = 0;
        while (k < flipped.size() && static_cast<char>(chunk[i + k] ^ 0x5a) == flipped[k]) ++k;
        if (k == flipped.size() && !mine(at + i)) ++found;
      }
      if (last) break;
    }
  }
  ::munmap(chunk, kChunk);
  ::close(mem);
  return found;
}

std::string flipped(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c ^ 0x5a);
  return out;
}

TEST_F(Clipboard, ASecretWeCopyIsMarkedAndWipedOnceAnotherProgramTakesTheClipboard) {
  // Made at run time, flipped piece by piece: the text in the clear exists only in the one copy given. The
  // search looks for its part after the first 64 bytes, which a free leaves as they were.
  const std::string filler = flipped(std::string(64, '-'));
  const std::string needle = flipped("kestrova secret ") + flipped(std::to_string(::getpid())) +
                             flipped(std::string(40, '#'));
  std::string secret = flipped(filler + needle);
  ASSERT_TRUE(app->clipboard().write_secret_text(secret));
  sodium_memzero(secret.data(), secret.size());
  EXPECT_EQ(xclip_paste("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(copies_in_memory(needle), 1u);  // the search finds what is there
  xclip_copy("after our secret");
  EXPECT_TRUE(wait_until([&] { return copies_in_memory(needle) == 0; }));
  ASSERT_TRUE(wait_until([] { return !history().empty(); }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"after our secret"}));
}

TEST_F(Clipboard, AnOwnerThatNeverAnswersCostsAMomentAndTheNextCopyLands) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl(owner_program.c_str(), owner_program.c_str(), "--silent", "hung", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::unique_ptr<FILE, decltype(&fclose)> said(fdopen(out[0], "r"), fclose);
  char line[256];
  ASSERT_TRUE(said && std::fgets(line, sizeof line, said.get()) && std::string(line) == "ready\n");
  // The watcher is asking the silent owner now; the next copy must not wait for GTK's 30 s.
  ASSERT_TRUE(std::fgets(line, sizeof line, said.get()) && std::string(line) == "asked\n");
  const auto copied = Clock::now();
  xclip_copy("after the silent one");
  const bool landed = wait_until([] { return !history().empty() && history()[0].text == "after the silent one"; }, 15000ms);
  const auto took = Clock::now() - copied;
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  ASSERT_TRUE(landed);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(texts(), std::vector<std::string>{"after the silent one"});
}

TEST_F(Clipboard, AHugeTextIsReadOnlyAsFarAsTheHistoryKeepsIt) {
  const std::string text(3 * kMaxClipboardTextBytes, 'x');
  xclip_copy(text);
  ASSERT_TRUE(wait_until([] { return !history().empty() && history()[0].text.starts_with("xxx"); }));
  // The owner's announced size stands for the whole: xclip announces a lower bound of it.
  const std::string kept = history()[0].text;
  EXPECT_TRUE(kept.starts_with(std::string(kMaxClipboardTextBytes, 'x') + std::string(kClipboardCutMark)));
  EXPECT_TRUE(kept.ends_with(" bytes]"));
  EXPECT_LT(kept.size(), kMaxClipboardTextBytes + 128);
}

TEST_F(Clipboard, ARestoreIsNotCapturedAgainWhileTheNextCopyIs) {
  for (const char* t : {"oldest", "middle", "newest"}) {
    xclip_copy(t);
    ASSERT_TRUE(wait_until([t] { return !history().empty() && history()[0].text == t; })) << t;
  }
  const std::size_t events = app->changes().size();

  std::expected<void, std::string> restored;
  platform::run_on_main([&] { restored = restore_clipboard_item(1, state(), app->clipboard()); });
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(xclip_paste(), "middle");

  // The restore does not wake the watcher; the next copy does, and only that copy is taken.
  xclip_copy("next");
  ASSERT_TRUE(wait_until([] { return history()[0].text == "next"; }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"next", "newest", "middle", "oldest"}));
  EXPECT_EQ(app->changes().size(), events + 1);
}

// Our pages copy through GTK's clipboard in this process, as a restore does, but nothing marks their copies:
// each is taken once, also right after a restore.
TEST_F(Clipboard, ACopyOurPagesMakeIsTakenOnceAndTheRestoreBeforeItIsNot) {
  for (const char* t : {"oldest", "newest"}) {
    xclip_copy(t);
    ASSERT_TRUE(wait_until([t] { return !history().empty() && history()[0].text == t; })) << t;
  }
  const std::size_t events = app->changes().size();

  std::expected<void, std::string> restored;
  platform::run_on_main([&] {
    restored = restore_clipboard_item(1, state(), app->clipboard());
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "from a page", -1);
  });
  ASSERT_TRUE(restored) << restored.error();
  ASSERT_TRUE(wait_until([] { return history()[0].text == "from a page"; }));

  xclip_copy("next");
  ASSERT_TRUE(wait_until([] { return history()[0].text == "next"; }));
  EXPECT_EQ(texts(), (std::vector<std::string>{"next", "from a page", "newest", "oldest"}));
  EXPECT_EQ(app->changes().size(), events + 2);
}

TEST_F(Clipboard, AnImageSurvivesTheRoundTripPixelForPixel) {
  const RgbaImage image = test_image(61, 47);
  xclip_copy(png_file(image), "image/png");
  ASSERT_TRUE(wait_until([] { return !history().empty(); }));
  ASSERT_EQ(history()[0].type, ClipboardItem::Type::image);
  EXPECT_EQ(history()[0].width, 61u);
  EXPECT_EQ(history()[0].height, 47u);
  EXPECT_EQ(decode_item(history()[0]).pixels, image.pixels);

  xclip_copy("text on top");
  ASSERT_TRUE(wait_until([] { return history().size() == 2; }));
  std::expected<void, std::string> restored;
  platform::run_on_main([&] { restored = restore_clipboard_item(1, state(), app->clipboard()); });
  ASSERT_TRUE(restored) << restored.error();
  const std::string pasted = xclip_paste("image/png");
  auto back = decode_png(std::vector<std::uint8_t>(pasted.begin(), pasted.end()));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 61u);
  EXPECT_EQ(back->height, 47u);
  EXPECT_EQ(back->pixels, image.pixels);
}

long long ms_since(Clock::time_point t) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// By hand (--gtest_also_run_disabled_tests): the time from a copy to "clipboard-changed", and how long
// capturing a 4K screenshot takes (read on the main thread, decode and encode on the watcher's).
TEST_F(Clipboard, DISABLED_CopyLatencyAndCaptureTimeOfA4kScreenshot) {
  long long total = 0, worst = 0;
  constexpr int kCopies = 10;
  for (int i = 0; i < kCopies; ++i) {
    const std::size_t before = app->changes().size();
    const auto start = Clock::now();
    xclip_copy("latency " + std::to_string(i));
    ASSERT_TRUE(wait_until([before] { return app->changes().size() > before; }));
    const long long ms = static_cast<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(app->changes().back() - start).count());
    total += ms;
    worst = std::max(worst, ms);
  }
  std::printf("copy to clipboard-changed over %d copies: mean %lld ms, worst %lld ms\n", kCopies, total / kCopies, worst);

  // A desktop: flat window areas with text-like speckles, and a photo-like third (smooth colour with grain).
  RgbaImage shot{3840, 2160, {}};
  shot.pixels.resize(std::size_t{3840} * 2160 * 4);
  std::uint32_t grain = 12345;
  for (std::uint32_t y = 0; y < 2160; ++y)
    for (std::uint32_t x = 0; x < 3840; ++x) {
      std::uint8_t* p = &shot.pixels[(std::size_t{y} * 3840 + x) * 4];
      p[3] = 255;
      if (x >= 2560) {
        grain = grain * 1103515245 + 12345;
        const int n = static_cast<int>((grain >> 16) % 9) - 4;
        p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x / 6 % 256) + n, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y / 9) + n, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) / 24 % 256) + n, 0, 255));
        continue;
      }
      const bool text = (y / 18) % 3 == 0 && ((x * 7 + y * 13) % 11 < 4) && (x / 400) % 2 == 0;
      const std::uint8_t base = static_cast<std::uint8_t>(40 + (x / 640) * 30 + (y / 540) * 10);
      p[0] = text ? 20 : base;
      p[1] = text ? 20 : static_cast<std::uint8_t>(base + 10);
      p[2] = text ? 30 : static_cast<std::uint8_t>(base + 20);
    }
  const std::string png = png_file(shot);
  // No clipboard page: the watcher leaves the clipboard alone (xclip serves a large image only once).
  app->states().config->config.set(AppConfig{});
  const std::uint32_t seq = app->clipboard().sequence_number();
  xclip_copy(png, "image/png");
  ASSERT_TRUE(wait_until([seq] { return app->clipboard().sequence_number() != seq; }));
  std::printf("4K screenshot: source PNG %zu bytes\n", png.size());

  // How long the main thread, which serves the windows, is held at most meanwhile.
  std::atomic<bool> reading{true};
  std::atomic<long long> worst_main_ms{0};
  std::thread probe([&] {
    while (reading) {
      const auto p = Clock::now();
      platform::run_on_main([] {});
      worst_main_ms = std::max(worst_main_ms.load(), ms_since(p));
      std::this_thread::sleep_for(5ms);
    }
  });
  auto t = Clock::now();
  auto raw = app->clipboard().read_image();
  std::printf("  read from the other program and decode: %lld ms\n", ms_since(t));
  reading = false;
  probe.join();
  std::printf("  longest wait for the main thread meanwhile: %lld ms\n", worst_main_ms.load());
  ASSERT_TRUE(raw);
  t = Clock::now();
  auto item = image_item(*raw);
  std::printf("  PNG encode and Base64: %lld ms\n", ms_since(t));
  ASSERT_TRUE(item);
  std::printf("  data_url: %zu chars\n", item->data_url.size());
  EXPECT_EQ(decode_item(*item).pixels, shot.pixels);

  // A restore runs on the main thread (Base64 and PNG decoding included); a paste of it is served from the
  // PNG as it was captured.
  state().value.with([&](ClipboardHistory& h) { h.history = {*item}; });
  std::expected<void, std::string> restored;
  t = Clock::now();
  platform::run_on_main([&] { restored = restore_clipboard_item(0, state(), app->clipboard()); });
  std::printf("  restore on the main thread: %lld ms\n", ms_since(t));
  ASSERT_TRUE(restored);
  t = Clock::now();
  const std::string pasted = xclip_paste("image/png");
  std::printf("  paste of the restored image by another program: %lld ms\n", ms_since(t));
  EXPECT_EQ(decode_png(std::vector<std::uint8_t>(pasted.begin(), pasted.end()))->pixels, shot.pixels);
}

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <kestrova_clipboard_owner>\n", argv[0]);
    return 2;
  }
  owner_program = argv[1];
  scratch = fs::temp_directory_path() / ("kestrova-clipboard-" + std::to_string(::getpid()));
  fs::create_directories(scratch);

  // On the clipboard before the start, owned by another program.
  xclip_copy("present at start");
  if (!wait_until([] { return xclip_paste() == "present at start"; })) return 1;

  auto desktop = std::make_unique<DesktopApp>();
  app = desktop.get();
  app->clipboard().attach();
  app->states().config = std::make_unique<ConfigState>(AppConfig{});
  app->states().clipboard = std::make_unique<ClipboardState>(app->clipboard().sequence_number());
  use_config(true, true);
  std::thread([] { watch_clipboard(*app); }).detach();

  int rc = 1;
  std::thread tests([&rc] {
    rc = RUN_ALL_TESTS();
    platform::post_to_main([] { gtk_main_quit(); });
  });
  gtk_main();
  tests.join();
  fs::remove_all(scratch);
  // The watcher thread still runs: end without tearing anything down.
  std::fflush(nullptr);
  std::_Exit(rc);
}
