// libcurl's functions, by their own names, through the table of the library opened at the first request
// (curl_library.hpp). Only the request files include this, after every header, and only once open_curl() has
// said nothing. curl.h's type-checking wrappers of curl_easy_setopt and curl_easy_getinfo give way to the table.
#pragma once

#include "platform/curl_library.hpp"

#undef curl_easy_setopt
#undef curl_easy_getinfo

#define curl_easy_cleanup (::kestrova::platform::curl_library().curl_easy_cleanup)
#define curl_easy_getinfo (::kestrova::platform::curl_library().curl_easy_getinfo)
#define curl_easy_init (::kestrova::platform::curl_library().curl_easy_init)
#define curl_easy_perform (::kestrova::platform::curl_library().curl_easy_perform)
#define curl_easy_setopt (::kestrova::platform::curl_library().curl_easy_setopt)
#define curl_easy_strerror (::kestrova::platform::curl_library().curl_easy_strerror)
#define curl_free (::kestrova::platform::curl_library().curl_free)
#define curl_global_init (::kestrova::platform::curl_library().curl_global_init)
#define curl_slist_append (::kestrova::platform::curl_library().curl_slist_append)
#define curl_slist_free_all (::kestrova::platform::curl_library().curl_slist_free_all)
#define curl_url (::kestrova::platform::curl_library().curl_url)
#define curl_url_cleanup (::kestrova::platform::curl_library().curl_url_cleanup)
#define curl_url_get (::kestrova::platform::curl_library().curl_url_get)
#define curl_url_set (::kestrova::platform::curl_library().curl_url_set)
