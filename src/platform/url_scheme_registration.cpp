#include "platform/url_scheme_registration.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <system_error>

#include "lib/url_scheme.hpp"
#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

std::expected<void, std::string> register_url_schemes(const AppContext& context) {
  if (context.url_schemes.empty()) return {};
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the program's own path: " + ec.message());

  auto entry = url_handler_desktop_entry(program.string(), context.identity.product_name, context.url_schemes);
  if (!entry) return std::unexpected(entry.error());

  std::filesystem::path folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::unexpected("cannot create " + folder.string());
  std::filesystem::path file = folder / url_handler_file_name(context.identity.identifier);
  GError* raw = nullptr;
  // Written to a temporary file and renamed over the old one.
  if (!g_file_set_contents(file.c_str(), entry->c_str(), static_cast<gssize>(entry->size()), &raw)) {
    GErrorPtr error(raw);
    return std::unexpected(std::string(error->message));
  }

  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(file.c_str()));
  if (!info) return std::unexpected("the desktop entry " + file.string() + " cannot be read back");
  for (const std::string& scheme : context.url_schemes) {
    std::string type = "x-scheme-handler/" + scheme;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &raw)) {
      GErrorPtr error(raw);
      return std::unexpected(std::string(error->message));
    }
  }
  return {};
}

}  // namespace kestrova::platform
