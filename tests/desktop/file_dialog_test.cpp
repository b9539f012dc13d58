// The native file dialogs on the real GTK file chooser under the desktop session, with xdotool typing as the
// user: the page-file commands' save and open dialogs, and a cancel.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "lib/page_files.hpp"
#include "platform/gtk_dialogs.hpp"

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns the main loop until the answer is there or the deadline passes.
// `s` inside single quotes of sh.
std::string shell_quoted(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

template <typename T>
bool pump_until_ready(std::future<T>& f, std::chrono::seconds deadline = 30s) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (f.wait_for(0s) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits for the dialog's window by its title and for the keyboard focus to be in it (10 s at most), then types;
// run beside the main loop.
std::future<int> user(const std::string& title, const std::string& keys) {
  return std::async(std::launch::async, [=] {
    std::string cmd = "w=$(xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n1); " +
                      "for i in $(seq 500); do [ \"$(xdotool getwindowfocus)\" = \"$w\" ] && break; sleep 0.02; done; " +
                      "[ \"$(xdotool getwindowfocus)\" = \"$w\" ] && xdotool " + keys;
    return std::system(("sh -c '" + shell_quoted(cmd) + "'").c_str());
  });
}

std::future<int> user_keys(const std::string& keys) {
  return std::async(std::launch::async, [=] { return std::system(("xdotool " + keys).c_str()); });
}

class FileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestrova-dialogs-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  GtkDialogs dialogs_;
  fs::path dir_;
};

TEST_F(FileDialogs, AnExportSavesUnderTheTypedNameWithTheFiltersExtension) {
  auto answer = std::async(std::launch::async, [&] { return export_pages_cmd(dialogs_, "{\"pages\": []}", "My_Pages.kesp"); });
  auto typed = user("Export Pages", "key --delay 30 ctrl+a type --delay 30 '" + (dir_ / "team").string() + "'");
  ASSERT_TRUE(pump_until_ready(typed));
  ASSERT_EQ(typed.get(), 0);
  auto enter = user_keys("key --delay 30 Return");
  ASSERT_TRUE(pump_until_ready(enter));
  ASSERT_TRUE(pump_until_ready(answer));
  auto path = answer.get();
  ASSERT_TRUE(path.has_value()) << path.error();
  EXPECT_EQ(*path, (dir_ / "team.kesp").string());
  std::ifstream in(*path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "{\"pages\": []}");
}

// The name field of our open file dialog with this title, as GTK holds it; none while no such dialog shows.
std::optional<std::string> dialog_name(const char* title) {
  std::optional<std::string> name;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        g_strcmp0(gtk_window_get_title(w), title) == 0) {
      gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w));
      name = current != nullptr ? current : "";
      g_free(current);
    }
  }
  g_list_free(all);
  return name;
}

TEST_F(FileDialogs, ANameTypedWithoutExtensionNeverReplacesAFileUnasked) {
  std::ofstream(dir_ / "team.kesp") << "kept";
  auto answer = std::async(std::launch::async, [&] { return export_pages_cmd(dialogs_, "new", "My_Pages.kesp"); });
  auto typed = user("Export Pages", "key --delay 30 ctrl+a type --delay 30 '" + (dir_ / "team").string() + "'");
  ASSERT_TRUE(pump_until_ready(typed));
  ASSERT_EQ(typed.get(), 0);
  auto enter = user_keys("key --delay 30 Return");
  ASSERT_TRUE(pump_until_ready(enter));
  // The dialog comes back with the full name, where its own question about replacing applies.
  auto end = std::chrono::steady_clock::now() + 30s;
  while (dialog_name("Export Pages") != "team.kesp") {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the dialog did not come back with team.kesp";
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  auto escape = user("Export Pages", "key Escape");
  ASSERT_TRUE(pump_until_ready(escape));
  ASSERT_TRUE(pump_until_ready(answer));
  EXPECT_EQ(answer.get().error(), "Export cancelled");
  std::ifstream in(dir_ / "team.kesp");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "kept");
}

TEST_F(FileDialogs, AnImportReadsTheChosenFile) {
  std::ofstream(dir_ / "shared.kesp") << "{\"metadata\": {}, \"pages\": []}";
  auto answer = std::async(std::launch::async, [&] { return import_pages_cmd(dialogs_); });
  // In the open dialog a typed "/" opens the location field.
  auto typed = user("Import Pages", "type --delay 30 '" + (dir_ / "shared.kesp").string() + "'");
  ASSERT_TRUE(pump_until_ready(typed));
  ASSERT_EQ(typed.get(), 0);
  auto enter = user_keys("key --delay 30 Return");
  ASSERT_TRUE(pump_until_ready(enter));
  ASSERT_TRUE(pump_until_ready(answer));
  EXPECT_EQ(answer.get(), "{\"metadata\": {}, \"pages\": []}");
}

TEST_F(FileDialogs, EscapeCancels) {
  auto answer = std::async(std::launch::async, [&] { return export_pages_cmd(dialogs_, "{}", "x.kesp"); });
  auto typed = user("Export Pages", "key Escape");
  ASSERT_TRUE(pump_until_ready(typed));
  ASSERT_EQ(typed.get(), 0);
  ASSERT_TRUE(pump_until_ready(answer));
  EXPECT_EQ(answer.get().error(), "Export cancelled");
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace kestrova::platform

int main(int argc, char** argv) {
  // The file chooser keeps its last state (location mode, window size, sort order) in the user's settings; a
  // test that found it as an earlier run left it would type into another dialog. Settings live in memory here.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
