#include "engine/platform/Application.h"

#include <nlohmann/json.hpp>

#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

#ifndef SKARVEL_VERSION
#define SKARVEL_VERSION "1.0.0"
#endif

namespace skarvel {

namespace {
struct AppState {
    bool paused = false;
    bool quit = false;
    int targetFrameRate = -1;
    ThreadPriority loadingPriority = ThreadPriority::Normal;
    std::map<std::string, std::string> overrides;
    bool settingsLoaded = false;
    nlohmann::json settings = nlohmann::json::object();
};
AppState& A() {
    static AppState a;
    return a;
}

const nlohmann::json& LoadedSettings() {
    auto& a = A();
    if (a.settingsLoaded) return a.settings;
    a.settingsLoaded = true;
    std::string path = Files::Join(Folders::config(), "settings.json");
    if (!Files::Exists(path)) return a.settings;
    auto text = Files::Read(path);
    auto parsed = nlohmann::json::parse(text ? *text : std::string(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        Log::Warning("Settings: ", path, " is not a JSON object; using defaults");
    } else {
        a.settings = parsed;
    }
    return a.settings;
}

bool Lookup(const std::string& key, std::string& out) {
    auto& a = A();
    if (auto it = a.overrides.find(key); it != a.overrides.end()) {
        out = it->second;
        return true;
    }
    auto& s = LoadedSettings();
    auto it = s.find(key);
    if (it == s.end() || it->is_null()) return false;
    out = it->is_string() ? it->get<std::string>() : it->dump();
    return true;
}
}  // namespace

std::string Application::version() { return SKARVEL_VERSION; }
std::string Application::platform() { return "Linux"; }

void Application::SetPaused(bool paused) {
    if (A().paused == paused) return;
    A().paused = paused;
    Engine::SendApplicationPause(paused);
}
bool Application::isPaused() { return A().paused; }
void Application::Quit() { A().quit = true; }
bool Application::quitRequested() { return A().quit; }
void Application::ClearQuit() { A().quit = false; }
int Application::targetFrameRate() { return A().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { A().targetFrameRate = fps; }
ThreadPriority Application::backgroundLoadingPriority() { return A().loadingPriority; }
void Application::SetBackgroundLoadingPriority(ThreadPriority priority) { A().loadingPriority = priority; }
std::string Application::persistentDataPath() { return Folders::data(); }
std::string Application::temporaryCachePath() { return Folders::cache(); }

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
    std::string v;
    return Lookup(key, v) ? v : defaultValue;
}

int Settings::GetInt(const std::string& key, int defaultValue) {
    std::string v;
    if (!Lookup(key, v)) return defaultValue;
    try {
        size_t used = 0;
        int n = std::stoi(v, &used);
        return used == v.size() ? n : defaultValue;
    } catch (...) {
        return defaultValue;
    }
}

bool Settings::GetBool(const std::string& key, bool defaultValue) {
    std::string v;
    if (!Lookup(key, v)) return defaultValue;
    if (v == "true" || v == "1" || v == "yes" || v == "on") return true;
    if (v == "false" || v == "0" || v == "no" || v == "off") return false;
    return defaultValue;
}

void Settings::Override(const std::string& key, const std::string& value) { A().overrides[key] = value; }
void Settings::ClearOverrides() { A().overrides.clear(); }
void Settings::Reload() {
    A().settingsLoaded = false;
    A().settings = nlohmann::json::object();
}

std::vector<std::string> ParseCommonOptions(int argc, char** argv, std::string* error) {
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const std::string& opt) -> std::string {
            if (a.size() > opt.size() && a.compare(0, opt.size() + 1, opt + "=") == 0) return a.substr(opt.size() + 1);
            if (i + 1 < argc) return argv[++i];
            if (error) *error = opt + " needs a value";
            return {};
        };
        auto is = [&](const std::string& opt) { return a == opt || a.rfind(opt + "=", 0) == 0; };
        if (is("--data-dir")) {
            Folders::SetData(value("--data-dir"));
        } else if (is("--cache-dir")) {
            Folders::SetCache(value("--cache-dir"));
        } else if (is("--config-dir")) {
            Folders::SetConfig(value("--config-dir"));
        } else if (is("--set")) {
            std::string kv = value("--set");
            auto eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) {
                if (error) *error = "--set needs key=value, got '" + kv + "'";
            } else {
                Settings::Override(kv.substr(0, eq), kv.substr(eq + 1));
            }
        } else {
            rest.push_back(a);
        }
    }
    return rest;
}

}  // namespace skarvel
