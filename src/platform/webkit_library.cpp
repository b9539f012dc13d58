#include "platform/webkit_library.hpp"

#include <dlfcn.h>

#include <string>

#include "lib/fatal.hpp"

namespace kestrova::platform {

namespace {

[[noreturn]] void cannot_load(const char* what) {
  end_fatally(std::string("cannot load WebKitGTK (" KESTROVA_WEBKIT_LIBRARY "): ") + what, 1);
}

WebKitLibrary load() {
  // Global, as a linked library would be: the engine's own modules find it by name.
  void* library = dlopen(KESTROVA_WEBKIT_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) cannot_load(dlerror());
  WebKitLibrary api;
#define KESTROVA_WEBKIT_RESOLVE(name)                                                  \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));              \
  if (api.name == nullptr) cannot_load("no " #name);
  KESTROVA_WEBKIT_FUNCTIONS(KESTROVA_WEBKIT_RESOLVE)
#undef KESTROVA_WEBKIT_RESOLVE
  // Never closed: the engine stays for the program's life.
  return api;
}

}  // namespace

const WebKitLibrary& webkit_library() {
  static const WebKitLibrary api = load();
  return api;
}

}  // namespace kestrova::platform
