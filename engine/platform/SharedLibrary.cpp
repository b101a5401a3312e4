/*
 * Loads a library on demand and looks up its symbols by name. Open must succeed before Find can,
 * because Find does not open the library itself: it returns null and leaves the reason in error_.
 */
#include "engine/platform/SharedLibrary.h"

#include <dlfcn.h>

namespace skarvel {

SharedLibrary::SharedLibrary(std::string soname, std::string package)
    : soname_(std::move(soname)), package_(std::move(package)) {}

bool SharedLibrary::Open() {
    std::call_once(once_, [this] {
        // RTLD_LOCAL: the symbols are reached through Find only, never by the loader's lookup.
        handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            // dlerror clears its message once read, so the text is fetched once, right after the
            // failed dlopen.
            const char* why = ::dlerror();
            error_ = soname_ + " cannot be loaded (is the Debian package " + package_ + " installed?)";
            if (why) error_ += ": " + std::string(why);
        }
    });
    return handle_ != nullptr;
}

void* SharedLibrary::Find(const char* symbol) {
    if (!handle_) {
        if (error_.empty()) error_ = soname_ + " is not open";
        return nullptr;
    }
    void* address = ::dlsym(handle_, symbol);
    if (!address) error_ = soname_ + " has no " + symbol + " (is " + package_ + " too old?)";
    return address;
}

}  // namespace skarvel
