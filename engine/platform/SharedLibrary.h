#pragma once
// A system library opened at its first use rather than by the loader at program start, so a
// program that never needs it (a headless ride needs no network, sound or GL) neither loads it
// nor the dozens of libraries it pulls in. Opened by its versioned soname, the one the runtime
// package installs (the unversioned name comes only with the -dev package). A loader keeps its
// SharedLibrary for the whole run (`static SharedLibrary& l = *new SharedLibrary(...)`), so that
// statics destroyed at exit (a font library, a shaping buffer) can still reach the functions.
#include <mutex>
#include <string>

namespace skarvel {

class SharedLibrary {
public:
    // `soname` such as "libcurl.so.4"; `package` the Debian package that installs it, named in
    // the error when it is missing.
    SharedLibrary(std::string soname, std::string package);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the library once (from any thread); later calls give the first outcome. False with
    // error() set when it cannot be opened. The library stays loaded until the program exits.
    bool Open();
    bool isOpen() const { return handle_ != nullptr; }
    const std::string& soname() const { return soname_; }
    // Why Open or the last Bind failed: one line naming the library and its package.
    const std::string& error() const { return error_; }

    // The address of `symbol` after a successful Open; null (and error() says which) if absent.
    void* Find(const char* symbol);
    // Sets `fn` to `symbol` with its own type; false (with error()) when it is absent.
    template <class F> bool Bind(F& fn, const char* symbol) {
        fn = reinterpret_cast<F>(Find(symbol));
        return fn != nullptr;
    }

private:
    std::string soname_, package_, error_;
    void* handle_ = nullptr;
    std::once_flag once_;
};

}  // namespace skarvel
