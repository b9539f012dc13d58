// Environment variables the program sets for itself and its web engine's processes (engine and toolkit tuning),
// kept from the programs it starts for the user: a command, the program that opens a link or a file, the
// program's own restart. Those run as if the user had started them; a variable the user had set is theirs and
// is passed on as set.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// Sets `name` to `value` in this process unless the user has set it, and then keeps it from every program
// started for the user. Only at start, before a second thread runs: setenv races every reader of the
// environment, and the list of names is read later without a lock.
void set_own_variable(const char* name, const char* value);

// The names set_own_variable set, fixed once the start is over.
const std::vector<std::string>& own_variables();

// `environment` ("NAME=value" entries up to a null pointer) without the entries whose name is in `names`.
std::vector<std::string> environment_without(const char* const* environment, const std::vector<std::string>& names);

// An environment for a program started for the user: this process's without its own variables, laid out as
// exec and posix_spawn take it.
class LaunchEnvironment {
 public:
  LaunchEnvironment();
  LaunchEnvironment(const LaunchEnvironment&) = delete;
  LaunchEnvironment& operator=(const LaunchEnvironment&) = delete;

  // Null-ended; valid while this object lives.
  char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace kestrova
