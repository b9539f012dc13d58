// The end of the program on a broken invariant: the reason on standard error, then an exit without unwinding,
// as other threads may still use what a normal exit would tear down.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrova::platform {

[[noreturn]] inline void end_fatally(std::string_view reason, int code = 101) {
  std::fprintf(stderr, "kestrova: fatal: %.*s\n", static_cast<int>(reason.size()), reason.data());
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace kestrova::platform
