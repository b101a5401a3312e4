/*
 * Opens libcurl on first use, binds its entry points into one shared table and initialises it,
 * then hands out that table or null.
 */
#include "engine/net/CurlLibrary.h"

#include "engine/platform/SharedLibrary.h"

namespace skarvel::net {

const CurlApi* Curl(std::string* error) {
    // Never deleted, so its destructor cannot run at exit while other static objects still use the
    // table.
    static SharedLibrary& library = *new SharedLibrary("libcurl.so.4", "libcurl4");
    static CurlApi api;
    // The static initialiser runs once, even with concurrent first callers; a failure is
    // remembered too.
    static const bool ok = [] {
        if (!library.Open()) return false;
        bool all = library.Bind(api.global_init, "curl_global_init") && library.Bind(api.multi_init, "curl_multi_init") &&
                   library.Bind(api.multi_add_handle, "curl_multi_add_handle") &&
                   library.Bind(api.multi_remove_handle, "curl_multi_remove_handle") &&
                   library.Bind(api.multi_perform, "curl_multi_perform") &&
                   library.Bind(api.multi_info_read, "curl_multi_info_read") && library.Bind(api.easy_init, "curl_easy_init") &&
                   library.Bind(api.easy_setopt, "curl_easy_setopt") && library.Bind(api.easy_getinfo, "curl_easy_getinfo") &&
                   library.Bind(api.easy_strerror, "curl_easy_strerror") &&
                   library.Bind(api.easy_cleanup, "curl_easy_cleanup") && library.Bind(api.slist_append, "curl_slist_append") &&
                   library.Bind(api.slist_free_all, "curl_slist_free_all");
        // Initialisation is called only once every pointer is bound.
        return all && api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }();
    // An empty library error means loading and binding worked but curl_global_init failed.
    if (!ok && error) *error = library.error().empty() ? "libcurl.so.4 failed to initialise" : library.error();
    return ok ? &api : nullptr;
}

}  // namespace skarvel::net
