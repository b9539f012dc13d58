#include "platform/opener.hpp"

#include <gio/gio.h>

#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

std::expected<void, std::string> open_url(const std::string& url) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return std::unexpected(std::string(error ? error->message : "cannot open ") + (error ? "" : url));
  }
  return {};
}

std::expected<void, std::string> open_path(const std::string& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return open_url(uri.get());
}

}  // namespace kestrova::platform
