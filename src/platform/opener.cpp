#include "platform/opener.hpp"

#include <gio/gio.h>

#include "lib/own_environment.hpp"
#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

std::expected<void, std::string> open_url(const std::string& url) {
  // A handler that is not running yet starts with the user's environment, not with our own tuning.
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (const std::string& name : own_variables()) g_app_launch_context_unsetenv(context.get(), name.c_str());
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), context.get(), &raw)) {
    GErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "cannot open ") + (error ? "" : url));
  }
  return {};
}

std::expected<void, std::string> open_path(const std::string& path) {
  if (!path.starts_with('/')) return std::unexpected("\"" + path + "\" is not a full path");
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return open_url(uri.get());
}

std::optional<std::string> default_program_for(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInfo> info(
      g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // A file that is not there yet is named by its name alone.
  const char* known = info ? g_file_info_get_content_type(info.get()) : nullptr;
  GCharPtr guessed(known == nullptr ? g_content_type_guess(path.c_str(), nullptr, 0, nullptr) : nullptr);
  const char* type = known != nullptr ? known : guessed.get();
  if (type == nullptr) return std::nullopt;
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) return std::nullopt;
  const char* name = g_app_info_get_display_name(app.get());
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

}  // namespace kestrova::platform
