#include "lib/secret_store.hpp"

#include <string.h>

namespace kestrova {

void wipe(std::string& s) noexcept {
  // explicit_bzero is not dropped by the optimiser as a store to memory about to be freed.
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

}  // namespace kestrova
