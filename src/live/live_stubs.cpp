// Live fetching and the credential store are not part of the program yet: no live value is ever due and no
// key is ever stored, so both calls have nothing to do. The live-values module replaces this file.
#include "live/live.hpp"

namespace kestrova {

void purge_unused_live_keys(AppHandle&, const AppConfig&, const AppConfig&) {}

void refresh_live(AppHandle&, std::optional<std::int64_t>) {}

}  // namespace kestrova
