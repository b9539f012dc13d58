#include "lib/setup.hpp"

namespace kestrova {

// The windows are created hidden and load their pages; nothing else happens at start yet.
std::expected<void, std::string> setup_app(AppHandle&, const SetupValues&) { return {}; }

// The arguments arrive here; no road acts on them yet.
void on_second_instance(AppHandle&, const std::vector<std::string>&, const std::string&) {}

}  // namespace kestrova
