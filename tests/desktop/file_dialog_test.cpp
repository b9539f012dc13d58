// The native file dialogs on the real GTK file chooser under the desktop session, with xdotool typing as the
// user: the page-file commands' save and open dialogs, and a cancel.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// `s` inside single quotes of sh.
std::string shell_quoted(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

// Turns the main loop until `done` holds or the deadline passes.
template <typename Pred>
bool pump_until(Pred done, std::chrono::seconds deadline = 30s) {
  auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

template <typename T>
bool pump_until_ready(std::future<T>& f, std::chrono::seconds deadline = 30s) {
  return pump_until([&] { return f.wait_for(0s) == std::future_status::ready; }, deadline);
}

// Our file dialog with this title while it shows, as GTK holds it.
GtkWindow* dialog_window(const char* title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        g_strcmp0(gtk_window_get_title(w), title) == 0)
      found = w;
  }
  g_list_free(all);
  return found;
}

// The text field that has the keyboard focus in the dialog, once the dialog has the focus of the desktop.
GtkEntry* focused_entry(const char* title) {
  GtkWindow* w = dialog_window(title);
  if (w == nullptr || !gtk_window_has_toplevel_focus(w)) return nullptr;
  GtkWidget* focus = gtk_window_get_focus(w);
  return focus != nullptr && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
}

std::future<int> user_keys(const std::string& keys) {
  return std::async(std::launch::async, [=] { return std::system(("xdotool " + keys).c_str()); });
}

// Types `text` as the user into the dialog's focused text field (after `before`, keys such as ctrl+a), and
// waits until the field holds it: keys sent while the dialog is still coming up go nowhere on a busy machine.
::testing::AssertionResult type_into(const char* title, const std::string& before, const std::string& text,
                                     const std::string& shown = "") {
  const std::string expected = shown + text;
  if (!pump_until([&] { return focused_entry(title) != nullptr; }))
    return ::testing::AssertionFailure() << "no text field of \"" << title << "\" got the focus";
  auto typed = user_keys((before.empty() ? "" : "key --delay 30 " + before + " ") + "type --delay 30 '" +
                         shell_quoted(text) + "'");
  if (!pump_until_ready(typed) || typed.get() != 0)
    return ::testing::AssertionFailure() << "xdotool did not type";
  // The open dialog's location field may complete the name inline; what was typed comes first.
  if (!pump_until([&] {
        GtkEntry* entry = focused_entry(title);
        return entry != nullptr && std::string_view(gtk_entry_get_text(entry)).starts_with(expected);
      }))
    return ::testing::AssertionFailure() << "the field of \"" << title << "\" never held " << expected;
  return ::testing::AssertionSuccess();
}

// Presses keys once the dialog has the focus.
::testing::AssertionResult press(const char* title, const std::string& keys) {
  if (!pump_until([&] {
        GtkWindow* w = dialog_window(title);
        return w != nullptr && gtk_window_has_toplevel_focus(w);
      }))
    return ::testing::AssertionFailure() << "\"" << title << "\" never got the focus";
  auto pressed = user_keys("key --delay 30 " + keys);
  if (!pump_until_ready(pressed) || pressed.get() != 0)
    return ::testing::AssertionFailure() << "xdotool did not press " << keys;
  return ::testing::AssertionSuccess();
}

// A test that fails while a dialog is up cancels it, so the command's thread ends and the next test starts clean.
struct CancelOnExit {
  std::function<bool()> answered;
  ~CancelOnExit() {
    for (const char* title : {"Export Pages", "Import Pages"})
      if (GtkWindow* w = dialog_window(title); w != nullptr && GTK_IS_DIALOG(w))
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
    pump_until(answered, 10s);
  }
};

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
  CancelOnExit cancel{[&] { return !answer.valid() || answer.wait_for(0s) == std::future_status::ready; }};
  ASSERT_TRUE(type_into("Export Pages", "ctrl+a", (dir_ / "team").string()));
  ASSERT_TRUE(press("Export Pages", "Return"));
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
  GtkWindow* w = dialog_window(title);
  if (w == nullptr) return std::nullopt;
  gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w));
  std::string name = current != nullptr ? current : "";
  g_free(current);
  return name;
}

TEST_F(FileDialogs, ANameTypedWithoutExtensionNeverReplacesAFileUnasked) {
  std::ofstream(dir_ / "team.kesp") << "kept";
  auto answer = std::async(std::launch::async, [&] { return export_pages_cmd(dialogs_, "new", "My_Pages.kesp"); });
  CancelOnExit cancel{[&] { return !answer.valid() || answer.wait_for(0s) == std::future_status::ready; }};
  ASSERT_TRUE(type_into("Export Pages", "ctrl+a", (dir_ / "team").string()));
  ASSERT_TRUE(press("Export Pages", "Return"));
  // The dialog comes back with the full name, where its own question about replacing applies.
  ASSERT_TRUE(pump_until([] { return dialog_name("Export Pages") == "team.kesp"; }))
      << "the dialog did not come back with team.kesp";
  ASSERT_TRUE(press("Export Pages", "Escape"));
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
  CancelOnExit cancel{[&] { return !answer.valid() || answer.wait_for(0s) == std::future_status::ready; }};
  // In the open dialog a typed "/" opens the location field, holding that "/".
  ASSERT_TRUE(press("Import Pages", "slash"));
  ASSERT_TRUE(type_into("Import Pages", "", (dir_ / "shared.kesp").string().substr(1), "/"));
  ASSERT_TRUE(press("Import Pages", "Return"));
  ASSERT_TRUE(pump_until_ready(answer));
  EXPECT_EQ(answer.get(), "{\"metadata\": {}, \"pages\": []}");
}

TEST_F(FileDialogs, EscapeCancels) {
  auto answer = std::async(std::launch::async, [&] { return export_pages_cmd(dialogs_, "{}", "x.kesp"); });
  CancelOnExit cancel{[&] { return !answer.valid() || answer.wait_for(0s) == std::future_status::ready; }};
  ASSERT_TRUE(press("Export Pages", "Escape"));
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
