#pragma once
// Preferences: the key-value store of integers and strings kept in preferences.json.
#include <string>

namespace skarvel {

// The preferences store: integers and strings by key, kept in one JSON file
// ("preferences.json" in the config folder) and written when Save is called.
class Preferences {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the store atomically; false (with an error logged) when it could not.
    static bool Save();
    // Forgets the loaded values; the next access reads the file again (a restart, for tests).
    static void Reload();
    static std::string filePath();
};

}  // namespace skarvel
