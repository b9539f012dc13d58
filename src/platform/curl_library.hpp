// libcurl is opened at the first HTTP request, not with the program. Linked, it brings OpenSSL, GnuTLS (by
// librtmp), libssh2, LDAP and SASL into the program at its start, relocated and initialised: 6.4 MB resident
// (3.6 MB of PSS) that nothing uses unless a live value or an update is asked for. The requests call libcurl
// through this table, filled at the first one (curl_calls.hpp routes the calls here).
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace kestrova::platform {

// Every libcurl function the requests call. One they call but this list leaves out is a link error: the
// program is not linked with libcurl.
#define KESTROVA_CURL_FUNCTIONS(X) \
  X(curl_easy_cleanup) \
  X(curl_easy_getinfo) \
  X(curl_easy_init) \
  X(curl_easy_perform) \
  X(curl_easy_setopt) \
  X(curl_easy_strerror) \
  X(curl_free) \
  X(curl_global_init) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_get) \
  X(curl_url_set)

struct CurlLibrary {
#define KESTROVA_CURL_POINTER(name) decltype(&::name) name = nullptr;
  KESTROVA_CURL_FUNCTIONS(KESTROVA_CURL_POINTER)
#undef KESTROVA_CURL_POINTER
};

// Opens libcurl (once, from any thread) and initialises it; why it cannot be had, or nothing. A program
// without it runs on: only its requests fail, with that reason.
std::optional<std::string> open_curl();
// The table; only once open_curl() has said nothing.
const CurlLibrary& curl_library();

}  // namespace kestrova::platform
