#pragma once

#include <string>

#include <curl/curl.h>

#include "platform/SharedLibrary.h"

namespace http {

// The libcurl calls the request class makes, as a table. Where libcurl is a shared library
// of the system, it is loaded when the first request needs it rather than with the
// program: a start that sends nothing yet (the login window's first drawing) does not wait
// for libcurl and its TLS, Kerberos, LDAP and SSH libraries. Where it is linked into the
// program, the table holds its functions.
#define VELMOR_CURL_CALLS(X)     \
    X(curl_global_init)          \
    X(curl_version_info)         \
    X(curl_easy_init)            \
    X(curl_easy_cleanup)         \
    X(curl_easy_setopt)          \
    X(curl_easy_getinfo)         \
    X(curl_easy_strerror)        \
    X(curl_multi_init)           \
    X(curl_multi_cleanup)        \
    X(curl_multi_add_handle)     \
    X(curl_multi_remove_handle)  \
    X(curl_multi_perform)        \
    X(curl_multi_poll)           \
    X(curl_multi_wakeup)         \
    X(curl_multi_info_read)      \
    X(curl_slist_append)         \
    X(curl_slist_free_all)

VELMOR_FUNCTION_TABLE(CurlLibrary, VELMOR_CURL_CALLS);

// libcurl, loaded and set up (curl_global_init) on the first call from any thread; null
// when it cannot be, with the reason in error. The answer of the first call stands.
const CurlLibrary* Curl(std::string& error);

} // namespace http
