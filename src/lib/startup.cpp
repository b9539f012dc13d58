#include "lib/startup.hpp"

#include "lib/config_store.hpp"

namespace kestrova {

int run(int /*argc*/, char** /*argv*/) {
  // Loading writes a first configuration, or repairs a missing install id or date.
  static_cast<void>(load_config());
  return 0;
}

}  // namespace kestrova
