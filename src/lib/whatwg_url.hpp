// URL texts rewritten the way a WHATWG URL parser serialises them, as the URL-scheme service hands links on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// `text` as a WHATWG URL parser serialises it, for a scheme that is not one of the special ones (http, https,
// ws, wss, ftp, file): surrounding blanks and controls dropped, tabs and line breaks removed, the scheme
// lower-cased, characters outside the URL character set percent-encoded (bytes outside ASCII as they stand),
// "." and ".." path segments resolved. None when the text is not such a URL: no scheme, a special scheme
// (never one of ours), a host with a forbidden character, a port that is not a number below 65536.
std::optional<std::string> whatwg_url(std::string_view text);

// The scheme of a URL text: what stands before its first ':'.
std::string_view url_scheme(std::string_view url);

}  // namespace kestrova
