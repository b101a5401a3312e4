#pragma once
// libcurl, opened at the first request: a program that never goes online (a headless ride
// without a server) does not load it, nor the TLS, Kerberos and LDAP libraries it pulls in.
#include <curl/curl.h>

#include <string>

namespace skarvel::net {

// The entry points the client uses, named without their "curl_" prefix (curl.h defines
// curl_easy_setopt and curl_easy_getinfo as type-checking macros).
struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The loaded library (curl_global_init done), or null with *error saying why (the library or
// one of its entry points is missing). The first call decides; later calls repeat its outcome.
const CurlApi* Curl(std::string* error = nullptr);

}  // namespace skarvel::net
