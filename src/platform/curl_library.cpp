#include "platform/curl_library.hpp"

#include <dlfcn.h>

namespace kestrova::platform {

namespace {

struct Opened {
  CurlLibrary api;
  std::optional<std::string> failure;
};

Opened load() {
  Opened opened;
  void* library = dlopen(KESTROVA_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    opened.failure = std::string("cannot load " KESTROVA_CURL_LIBRARY ": ") + (why != nullptr ? why : "not found");
    return opened;
  }
#define KESTROVA_CURL_RESOLVE(name)                                                             \
  opened.api.name = reinterpret_cast<decltype(opened.api.name)>(dlsym(library, #name));          \
  if (opened.api.name == nullptr) {                                                              \
    opened.failure = "cannot load " KESTROVA_CURL_LIBRARY ": no " #name;                         \
    return opened;                                                                               \
  }
  KESTROVA_CURL_FUNCTIONS(KESTROVA_CURL_RESOLVE)
#undef KESTROVA_CURL_RESOLVE
  // Once, before any handle: not thread-safe in itself, and run here under the static's guard. Never closed.
  if (opened.api.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    opened.failure = std::string("cannot start " KESTROVA_CURL_LIBRARY);
  return opened;
}

const Opened& opened() {
  static const Opened library = load();
  return library;
}

}  // namespace

std::optional<std::string> open_curl() { return opened().failure; }

const CurlLibrary& curl_library() { return opened().api; }

}  // namespace kestrova::platform
