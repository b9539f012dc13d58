// The URL schemes for the current user: a desktop entry in $XDG_DATA_HOME/applications naming this program,
// made the default handler of "x-scheme-handler/<scheme>" through GIO, with the program's icon in every size in
// $XDG_DATA_HOME/icons/hicolor. Written at every start.
#pragma once

#include <expected>
#include <string>

#include "lib/app_context.hpp"

namespace kestrova::platform {

std::expected<void, std::string> register_url_schemes(const AppContext& context);

}  // namespace kestrova::platform
