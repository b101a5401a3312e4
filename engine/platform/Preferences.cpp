#include "engine/platform/Preferences.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

namespace skarvel {

namespace {
using Json = nlohmann::ordered_json;

struct Store {
    bool loaded = false;
    Json values = Json::object();
};
Store& S() {
    static Store s;
    return s;
}

Json& Values() {
    auto& s = S();
    if (s.loaded) return s.values;
    s.loaded = true;
    s.values = Json::object();
    std::string path = Preferences::filePath();
    if (!Files::Exists(path)) return s.values;
    std::string error;
    auto text = Files::Read(path, &error);
    if (!text) {
        Log::Error("Preferences: ", error);
        return s.values;
    }
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Keep the damaged file for inspection instead of overwriting it on the next save.
        // Earlier damaged copies are kept too.
        std::string moveError;
        if (Files::KeepDamagedCopy(path, 10, &moveError))
            Log::Warning("Preferences: ", path, " could not be read; kept as ", path, ".corrupt, starting empty");
        else
            Log::Error("Preferences: ", path, " could not be read and not kept aside: ", moveError);
        return s.values;
    }
    for (auto it = parsed.begin(); it != parsed.end(); ++it)
        if (it->is_number_integer() || it->is_string()) s.values[it.key()] = it.value();
    return s.values;
}
}  // namespace

std::string Preferences::filePath() { return Files::Join(Folders::config(), "preferences.json"); }

int Preferences::GetInt(const std::string& key, int defaultValue) {
    auto& v = Values();
    auto it = v.find(key);
    if (it == v.end() || !it->is_number_integer()) return defaultValue;
    auto n = it->get<int64_t>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return defaultValue;
    return int(n);
}

void Preferences::SetInt(const std::string& key, int value) { Values()[key] = value; }

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
    auto& v = Values();
    auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return defaultValue;
    return it->get<std::string>();
}

void Preferences::SetString(const std::string& key, const std::string& value) { Values()[key] = value; }

bool Preferences::HasKey(const std::string& key) { return Values().contains(key); }

void Preferences::DeleteKey(const std::string& key) { Values().erase(key); }

void Preferences::DeleteAll() { Values() = Json::object(); }

bool Preferences::Save() {
    std::string error;
    const std::string text = Values().dump(2) + "\n";
    // Every start sets some keys to what they already are: a file that holds exactly this text
    // is not written again (a write waits for the disk twice, before the first frame).
    if (auto current = Files::Read(filePath()); current && *current == text) return true;
    if (!Files::WriteAtomic(filePath(), text, &error)) {
        Log::Error("Preferences: ", error);
        return false;
    }
    return true;
}

void Preferences::Reload() {
    S().loaded = false;
    S().values = Json::object();
}

}  // namespace skarvel
