#define G_LOG_DOMAIN "kestrova"

#include "platform/url_scheme_registration.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "lib/url_scheme.hpp"
#include "platform/gobject_ptr.hpp"

namespace kestrova::platform {

namespace {

// Each size of the program's icon as a file of the hicolor theme under $XDG_DATA_HOME, where the desktop
// entry's Icon= finds it; a file already holding the same bytes is left alone.
void install_icons(const AppContext& context) {
  const std::filesystem::path data(g_get_user_data_dir());
  for (const Icon& icon : context.icons) {
    if (icon.png.empty() || icon.width != icon.height) continue;
    const std::filesystem::path file = data / icon_theme_file(context.identity.identifier, icon.width);
    gchar* raw_old = nullptr;
    gsize old_size = 0;
    if (g_file_get_contents(file.c_str(), &raw_old, &old_size, nullptr)) {
      GCharPtr old(raw_old);
      if (std::string_view(old.get(), old_size) == icon.png) continue;
    }
    GError* raw = nullptr;
    if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0 ||
        !g_file_set_contents(file.c_str(), icon.png.data(), static_cast<gssize>(icon.png.size()), &raw)) {
      GErrorPtr error(raw);
      g_debug("cannot install the icon %s: %s", file.c_str(), error ? error->message : "cannot create its folder");
    }
  }
}

}  // namespace

std::expected<void, std::string> register_url_schemes(const AppContext& context) {
  if (context.url_schemes.empty()) return {};
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find the program's own path: " + ec.message());

  install_icons(context);
  const std::string icon_name = context.icons.empty() ? std::string() : context.identity.identifier;
  auto entry =
      url_handler_desktop_entry(program.string(), context.identity.product_name, context.url_schemes, icon_name);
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
