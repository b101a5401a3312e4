#include "engine/platform/Folders.h"

#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

namespace skarvel {

namespace {
struct Paths {
    std::string data, cache, config;
};
Paths& P() {
    static Paths p;
    return p;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

std::string Default(const char* ownEnv, const char* xdgEnv, const char* homeRelative) {
    if (auto own = Env(ownEnv); !own.empty()) return own;
    if (auto xdg = Env(xdgEnv); !xdg.empty()) return xdg + "/skarvel";
    std::string home = Env("HOME");
    if (home.empty()) home = "/tmp";
    return home + "/" + homeRelative + "/skarvel";
}

const std::string& Ensure(std::string& slot, const char* ownEnv, const char* xdgEnv, const char* homeRelative) {
    if (slot.empty()) slot = Default(ownEnv, xdgEnv, homeRelative);
    std::string error;
    if (!Files::EnsureDirectory(slot, &error)) Log::Error(error);
    return slot;
}
}  // namespace

std::string Folders::data() { return Ensure(P().data, "SKARVEL_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }
std::string Folders::cache() { return Ensure(P().cache, "SKARVEL_CACHE_DIR", "XDG_CACHE_HOME", ".cache"); }
std::string Folders::config() { return Ensure(P().config, "SKARVEL_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"); }
void Folders::SetData(const std::string& path) { P().data = path; }
void Folders::SetCache(const std::string& path) { P().cache = path; }
void Folders::SetConfig(const std::string& path) { P().config = path; }
void Folders::ResetToDefaults() { P() = Paths{}; }

}  // namespace skarvel
