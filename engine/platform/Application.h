#pragma once
// Application: facts about the running app (version, platform) and its pause and quit lifecycle.
#include <string>
#include <vector>

namespace skarvel {

// How eagerly asynchronous loads run beside the frames: Low keeps the frame rate smooth while a
// scene loads behind a loading screen.
enum class ThreadPriority { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

// Facts about the running app and its lifecycle.
class Application {
public:
    static std::string version();
    static std::string platform();
    // The app went to the background (true) or came back (false): every active component hears
    // OnApplicationPause.
    static void SetPaused(bool paused);
    static bool isPaused();
    static void Quit();
    static bool quitRequested();
    static void ClearQuit();
    // Frame pacing the renderer follows: -1 for as fast as allowed.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    static ThreadPriority backgroundLoadingPriority();
    static void SetBackgroundLoadingPriority(ThreadPriority priority);
    static std::string persistentDataPath();
    static std::string temporaryCachePath();
};

// Settings that are not player preferences (server address, feature switches): "settings.json"
// in the config folder, each overridable on the command line with --set key=value.
class Settings {
public:
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static int GetInt(const std::string& key, int defaultValue = 0);
    static bool GetBool(const std::string& key, bool defaultValue = false);
    static void Override(const std::string& key, const std::string& value);
    static void ClearOverrides();
    // Reads settings.json again on next use.
    static void Reload();
};

// Parses the options every program shares (--data-dir, --cache-dir, --config-dir, --set key=value)
// and returns the remaining arguments, program name excluded. Unknown options are left in place.
std::vector<std::string> ParseCommonOptions(int argc, char** argv, std::string* error = nullptr);

}  // namespace skarvel
