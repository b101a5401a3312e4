/*
 * Isolates each localization test from the machine it runs on. LocalizationFixture points content,
 * config, data and cache at one scratch directory, then reloads the preferences and resets the
 * engine; TearDown undoes this and deletes the directory. Its LocaleEnv member is built before
 * SetUp and destroyed after TearDown, so the locale variables stay under control throughout. A
 * derived fixture calls the base SetUp before it writes any table.
 */
#pragma once
// Small language tables in a scratch content folder, scratch preferences, and the locale
// variables put back after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::testing {

// Sets the POSIX locale variables for one test and restores them afterwards.
class LocaleEnv {
public:
    LocaleEnv() {
        // Only variables that were set get an entry, so a missing entry tells the destructor to
        // unset. The value is copied because a later setenv may invalidate getenv's pointer.
        for (const char* v : kVars)
            if (const char* s = std::getenv(v)) saved_[v] = s;
        Set(std::nullopt, std::nullopt, std::nullopt);
    }
    ~LocaleEnv() {
        for (const char* v : kVars) {
            auto it = saved_.find(v);
            if (it == saved_.end()) ::unsetenv(v);
            else ::setenv(v, it->second.c_str(), 1);
        }
    }
    static void Set(std::optional<std::string> all, std::optional<std::string> messages, std::optional<std::string> lang) {
        One("LC_ALL", all);
        One("LC_MESSAGES", messages);
        One("LANG", lang);
    }

private:
    static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    static void One(const char* var, const std::optional<std::string>& v) {
        // No value removes the variable, whereas an empty string would leave it set but empty.
        if (v) ::setenv(var, v->c_str(), 1);
        else ::unsetenv(var);
    }
    std::map<std::string, std::string> saved_;
};

class LocalizationFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::vector<std::string> oldContentDirs;
    LocaleEnv env;

    void SetUp() override {
        dir = testkit::ScratchPath("localization");
        std::filesystem::create_directories(dir / "content" / "lang");
        oldContentDirs = Resources::contentDirs();
        Resources::SetContentDirs({(dir / "content").string()});
        Folders::SetConfig((dir / "config").string());
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        // Reloaded after the folders move, so no preference read earlier stays in memory.
        Preferences::Reload();
        Engine::Reset();
    }

    void TearDown() override {
        // The engine is reset while the scratch folders still exist; deleting them comes last.
        Engine::Reset();
        Resources::SetContentDirs(oldContentDirs);
        Folders::ResetToDefaults();
        Preferences::Reload();
        std::filesystem::remove_all(dir);
    }

    void Write(const std::string& relative, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete on
        // return. An existing table is replaced.
        std::ofstream((dir / "content" / "lang" / relative), std::ios::binary) << text;
    }
};

// Code points to UTF-8, so Devanagari cases read as the rules say.
inline std::string U(std::u32string s) {
    std::string out;
    for (char32_t c : s) {
        // U+0915 takes the last branch and becomes E0 A4 95. Three bytes is the longest form
        // written, so code points must not exceed 0xFFFF.
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    }
    return out;
}

}  // namespace skarvel::testing
