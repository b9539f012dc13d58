// The end of the program without unwinding, as other threads may still use what a normal exit would tear
// down: nothing runs at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kestrova {

// The exit code of a program that cannot go on.
inline constexpr int kFatalExitCode = 101;

// Ends the program when it cannot go on: "kestrova: <label><reason>" on standard error, then the exit with
// `code`. A broken invariant is labelled "fatal: "; a start that fails names what failed, with no label.
[[noreturn]] inline void end_fatally(std::string_view reason, int code = kFatalExitCode,
                                     std::string_view label = "fatal: ") {
  std::fprintf(stderr, "kestrova: %.*s%.*s\n", static_cast<int>(label.size()), label.data(),
               static_cast<int>(reason.size()), reason.data());
  std::fflush(stderr);
  std::_Exit(code);
}

// The program's ordinary end with `code`: what the streams still hold is written out first.
[[noreturn]] inline void end_program(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace kestrova
