#pragma once
// Folders: where the app keeps its data, cache and config, and how each is overridden.
#include <string>

namespace skarvel {

// The app's folders. Defaults follow the XDG base directories (~/.local/share/skarvel,
// ~/.cache/skarvel, ~/.config/skarvel); SKARVEL_DATA_DIR, SKARVEL_CACHE_DIR and SKARVEL_CONFIG_DIR
// override them, and so do the command-line options --data-dir, --cache-dir and --config-dir.
class Folders {
public:
    // Persistent data: the profile, the cached remote configuration, the log.
    static std::string data();
    // Temporary cache: ghosts, pictures.
    static std::string cache();
    // Preferences and settings.
    static std::string config();
    static void SetData(const std::string& path);
    static void SetCache(const std::string& path);
    static void SetConfig(const std::string& path);
    // Back to the defaults (environment, then XDG).
    static void ResetToDefaults();
};

}  // namespace skarvel
