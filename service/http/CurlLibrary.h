#pragma once

#include <string>

#include <curl/curl.h>

namespace http {

// The libcurl calls the request class makes, as a table. Where libcurl is a shared library
// of the system, it is loaded when the first request needs it rather than with the
// program: a start that sends nothing yet (the login window's first drawing) does not wait
// for libcurl and its TLS, Kerberos, LDAP and SSH libraries. Where it is linked into the
// program, the table holds its functions.
#define VELMOR_CURL_CALLS(X) \
    X(global_init)           \
    X(version_info)          \
    X(easy_init)             \
    X(easy_cleanup)          \
    X(easy_setopt)           \
    X(easy_getinfo)          \
    X(easy_strerror)         \
    X(multi_init)            \
    X(multi_cleanup)         \
    X(multi_add_handle)      \
    X(multi_remove_handle)   \
    X(multi_perform)         \
    X(multi_poll)            \
    X(multi_wakeup)          \
    X(multi_info_read)       \
    X(slist_append)          \
    X(slist_free_all)

struct CurlLibrary final {
#define VELMOR_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    VELMOR_CURL_CALLS(VELMOR_CURL_MEMBER)
#undef VELMOR_CURL_MEMBER
};

// libcurl, loaded and set up (curl_global_init) on the first call from any thread; null
// when it cannot be, with the reason in error. The answer of the first call stands.
const CurlLibrary* Curl(std::string& error);

} // namespace http
