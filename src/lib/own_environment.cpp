/*
 * Remembers which environment variables the program set for itself and builds a copy of the
 * environment without them. `LaunchEnvironment` takes that copy when constructed, so later changes
 * do not reach it.
 */
#include "lib/own_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace kestrova {

namespace {

std::vector<std::string>& names() {
  static std::vector<std::string> set_here;
  return set_here;
}

}  // namespace

void set_own_variable(const char* name, const char* value) {
  // A variable that already exists, even empty, is neither changed nor recorded, so it stays in
  // the copy.
  if (std::getenv(name) != nullptr) return;
  if (::setenv(name, value, 0) == 0) names().emplace_back(name);
}

const std::vector<std::string>& own_variables() { return names(); }

std::vector<std::string> environment_without(const char* const* environment, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::ranges::find(names, name) == names.end()) kept.emplace_back(text);
  }
  return kept;
}

LaunchEnvironment::LaunchEnvironment() : entries_(environment_without(environ, own_variables())) {
  pointers_.reserve(entries_.size() + 1);
  // These pointers lead into the strings of `entries_`, which must not change afterwards.
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace kestrova
