// The fixed description of the program that the shell needs before it opens a window: identity, windows,
// service settings, per-window permissions, the window icon and the embedded pages. Generated at build time
// from config/ and the built front end; `build_app_context` is defined by the generated source.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
};

struct Size {
  int width = 0;
  int height = 0;
};

struct WindowSpec {
  std::string label;
  std::string page;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  std::optional<Size> max_inner_size;
  bool centered = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool shadow = true;
  bool drag_drop = true;
  // The page is made at the window's first show, and let go a while after the window is hidden.
  bool page_on_demand = false;
};

// One granted operation ("plugin:<service>|<op>"); `scope` lists the glob patterns its argument must match,
// none for an unscoped operation.
struct Grant {
  std::string command;
  std::optional<std::vector<std::string>> scope;
};

struct Asset {
  std::string_view path;    // with its leading "/"
  std::string_view mime;
  std::string_view brotli;  // the stored stream
};

struct Icon {
  int width = 0;
  int height = 0;
  std::string_view rgba;  // straight alpha, rows from the top
  std::string_view png;   // the PNG file it was decoded from, where it is installed as a file
};

// The maker's servers the pages reach, settings of the build; an empty text names none.
struct Servers {
  std::string share_service;   // posted bundles answer with a share url
  std::string share_address;   // a share link is this, "#" and the encoded bundle
  std::string report_address;  // the weekly anonymous usage report
};

struct AppContext {
  Identity identity;
  std::vector<WindowSpec> windows;  // "main", "settings", "onboarding"
  std::vector<std::string> url_schemes;
  std::vector<std::string> update_endpoints;  // https addresses of the update manifest; none in a default build
  std::string update_pubkey;
  // A test build only: the update endpoint, key and trusted certificates may come from the environment.
  bool update_settings_from_environment = false;
  Servers servers;
  std::vector<std::string> script_hashes;  // "'sha256-...'" of each script asset
  std::map<std::string, std::vector<Grant>, std::less<>> permissions;  // by window label
  Icon icon;                // the 32 x 32 one, for the tray
  std::vector<Icon> icons;  // every size there is, smallest first, for window lists and the icon theme
  std::vector<Asset> assets;  // sorted by path

  const WindowSpec* window(std::string_view label) const;
  const Asset* asset(std::string_view path) const;
};

// Built from the generated tables; immutable afterwards.
AppContext build_app_context();

// The asset served for a request path: one trailing "/" removed, percent-decoded, "" meaning "index.html",
// then the path, path + ".html", path + "/index.html" and "index.html", the first that exists.
const Asset* find_asset(const AppContext& context, std::string_view request_path);

enum class Permission {
  allowed,
  denied,        // not granted to the window: "Command <name> not allowed by ACL"
  out_of_scope,  // granted, but the argument matches none of its patterns
};

// Whether `window` may call the service operation `command`; `argument` is checked against the scope of
// a scoped operation.
Permission check_permission(const AppContext& context, std::string_view window, std::string_view command,
                            std::optional<std::string_view> argument = std::nullopt);

std::string not_allowed_text(std::string_view command);

// The pages are served under "kestrova-app://localhost/".
inline constexpr std::string_view kAssetScheme = "kestrova-app";
inline constexpr std::string_view kAssetOrigin = "kestrova-app://localhost";

// Whether a document at `uri` is one of our own pages: only those reach the bridge and stay loaded.
bool is_own_page(std::string_view uri);

// Whether a window holding the page at `own` may navigate to `uri`: only to its own document, and a followed
// link (or a submitted form) only within it, to a fragment, so no link reloads a page or swaps in another.
bool may_navigate(std::string_view own, std::string_view uri, bool followed_link);

// The Content-Security-Policy served with every asset: scripts only from our scheme (no inline script, no
// eval, no javascript: address) and workers only from it, no plugins or frames, no <base> or form
// submission; pictures only from our scheme, data: and blob: addresses, so no page (nor a colour holding
// "url(...)") loads one from elsewhere by itself; connections (a picture fetched for the clipboard on a
// click, the share service, the usage report) from our scheme, data: and https: addresses.
std::string_view content_security_policy();

// "*" (and "**") matches any run of characters, "/" included: the patterns name whole addresses and paths.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace kestrova
