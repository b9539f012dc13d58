#include "platform/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "lib/own_environment.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/main_thread.hpp"

namespace kestrova::platform {

namespace {

struct OpenDialog {
  GObjectPtr<GtkFileChooserNative> native;
  DialogKind kind;
  // The filters as shown, with the extension each gives to a name typed without one.
  std::vector<std::pair<GtkFileFilter*, std::string>> filters;
  std::promise<std::optional<DialogChoice>> answer;
};

bool has_extension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 && dot + 1 < name.size();
}

// The extension a name typed without one takes: the one of the filter in use, as the system dialogs do.
std::string extension_in_use(OpenDialog& d) {
  GtkFileFilter* current = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(d.native.get()));
  std::string ext = d.filters.empty() ? "" : d.filters.front().second;
  for (const auto& [filter, e] : d.filters)
    if (filter == current) ext = e;
  return ext;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer p) {
  auto* d = static_cast<OpenDialog*>(p);
  std::optional<DialogChoice> answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(d->native.get());
    GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    if (file && !path) {
      answer = DialogChoice{std::nullopt};  // a location that is no local path
    } else if (path) {
      std::string chosen = path.get();
      std::string base = std::filesystem::path(chosen).filename().string();
      std::string ext = d->kind == DialogKind::save_file && !has_extension(base) ? extension_in_use(*d) : "";
      if (!ext.empty()) {
        chosen += "." + ext;
        // The dialog asked about replacing the name as typed, not this one: it asks again with the full name,
        // so an existing file is never replaced unasked.
        if (std::filesystem::exists(chosen)) {
          gtk_file_chooser_set_current_name(chooser, (base + "." + ext).c_str());
          gtk_native_dialog_show(dialog);
          return;
        }
      }
      answer = DialogChoice{std::move(chosen)};
    }
  }
  std::unique_ptr<OpenDialog> owned(d);
  owned->answer.set_value(std::move(answer));
}

void show(const DialogRequest& request, std::unique_ptr<OpenDialog> d) {
  GtkFileChooserAction action = request.kind == DialogKind::save_file     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.kind == DialogKind::pick_folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  d->kind = request.kind;
  // No owner window: the program's windows stay usable while the dialog is open.
  d->native.reset(gtk_file_chooser_native_new(request.title.c_str(), nullptr, action, nullptr, nullptr));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d->native.get());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d->native.get()), FALSE);
  gtk_file_chooser_set_local_only(chooser, FALSE);
  if (request.kind == DialogKind::save_file) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  }
  if (request.kind != DialogKind::pick_folder) {
    std::vector<FileFilter> filters = request.filters;
    if (filters.empty() && request.kind == DialogKind::open_file) filters.push_back({"All Files", {}});
    for (const FileFilter& f : filters) {
      GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
      gtk_file_filter_set_name(filter, f.name.c_str());
      if (f.extensions.empty()) gtk_file_filter_add_pattern(filter, "*");
      for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
      d->filters.emplace_back(filter, f.extensions.empty() ? "" : f.extensions.front());
    }
    if (!d->filters.empty()) gtk_file_chooser_set_filter(chooser, d->filters.front().first);
  }
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(d->native.get());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), d.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace

std::optional<DialogChoice> GtkDialogs::run(const DialogRequest& request) {
  auto d = std::make_unique<OpenDialog>();
  auto answer = d->answer.get_future();
  // The response arrives on the main thread later; this worker waits for it.
  post_to_main([request, raw = d.release()] { show(request, std::unique_ptr<OpenDialog>(raw)); });
  return answer.get();
}

void prefer_portal_dialogs() {
  // Only on a session bus that is there already: asking for one must not start one.
  if (std::getenv("GTK_USE_PORTAL") != nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    g_clear_error(&raw);
    return;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.portal.Desktop"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, &raw);
  if (reply == nullptr) {
    g_clear_error(&raw);
    return;
  }
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  if (owned) set_own_variable("GTK_USE_PORTAL", "1");
}

}  // namespace kestrova::platform
