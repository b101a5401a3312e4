/*
 * Loads the language list and each language's table, tracks the current language and tells
 * subscribers when it changes. Load fills the language list and the tables together, so a language
 * counts as supported only if its table was read. Lookups are linear searches by exact code, and
 * the text getters fall back to an empty table. Load must run, directly or through Awake, before a
 * language can be changed.
 */
#include "engine/localization/LanguageManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/localization/DeviceLanguage.h"

namespace skarvel {

LanguageChangedEvent::Id LanguageChangedEvent::Subscribe(Handler handler) {
    handlers_->push_back({next_, std::make_shared<Slot>(Slot{std::move(handler), true})});
    return next_++;
}

void LanguageChangedEvent::Unsubscribe(Id id) {
    // The flag is cleared through the shared slot before the entry is erased; a snapshot being
    // walked holds the same slot and would otherwise still call the handler.
    for (auto& e : *handlers_)
        if (e.id == id) e.slot->alive = false;  // a notification under way skips it
    std::erase_if(*handlers_, [id](const Entry& e) { return e.id == id; });
}

void LanguageChangedEvent::Invoke(LanguageManager* manager) const {
    // Handlers may add or erase entries while this runs, so the walk uses a copy. One subscribed
    // meanwhile is first called at the next change.
    auto snapshot = *handlers_;
    for (auto& e : snapshot)
        if (e.slot->alive && e.slot->fn) e.slot->fn(manager);
}

void LanguageManager::Awake() {
    if (!loaded_) Load();
}

std::string LanguageManager::FilePath(const std::string& name) const {
    std::filesystem::path dir(folder);
    if (dir.is_absolute()) return (dir / name).string();
    return Resources::FindFile(folder + "/" + name);
}

bool LanguageManager::Load() {
    // Set before anything can fail, so Awake does not retry a failed load.
    loaded_ = true;
    supported_.clear();
    tables_.clear();
    current_ = defaultLanguage;
    std::string listPath = FilePath("languages.json");
    std::string error;
    if (listPath.empty()) {
        Log::Error("Localization: no language list ", folder, "/languages.json");
        return false;
    }
    std::ifstream in(listPath, std::ios::binary);
    // With exceptions off, bad JSON or an unreadable file yields a discarded value, caught below.
    nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        Log::Error("Localization: ", listPath, " is not a JSON array of languages");
        return false;
    }
    for (auto& entry : list) {
        if (!entry.is_object() || !entry.value("code", nlohmann::json()).is_string()) {
            Log::Warning("Localization: ", listPath, ": a language without a code; skipped");
            continue;
        }
        LanguageInfo info;
        info.code = entry["code"].get<std::string>();
        auto text = [&](const char* k) {
            auto it = entry.find(k);
            return it != entry.end() && it->is_string() ? it->get<std::string>() : info.code;
        };
        info.englishName = text("englishName");
        info.nativeName = text("nativeName");
        // Only languages already accepted count as duplicates; a code whose table failed earlier
        // is tried again.
        if (info.code.empty() || FindLanguage(info.code)) {
            Log::Warning("Localization: ", listPath, ": language \"", info.code, "\" empty or listed twice; skipped");
            continue;
        }
        std::string path = FilePath(info.code + ".json");
        auto table = path.empty() ? std::nullopt : LanguageTable::Load(path, &error);
        if (!table) {
            Log::Error("Localization: language \"", info.code, "\" left out: ",
                       path.empty() ? "no table " + folder + "/" + info.code + ".json" : error);
            continue;
        }
        supported_.push_back(std::move(info));
        // The code is read back from the stored entry because info has just been moved from.
        tables_.emplace_back(supported_.back().code, std::move(*table));
    }
    return true;
}

// The pointer goes into supported_, so a later Load invalidates it.
const LanguageInfo* LanguageManager::FindLanguage(const std::string& code) const {
    for (auto& l : supported_)
        if (l.code == code) return &l;
    return nullptr;
}

bool LanguageManager::ChangeLanguage(const std::string& code) {
    if (code == current_ || !IsLanguageSupported(code)) return false;
    // Assigned before notifying, so handlers that ask for the table get the new language's.
    current_ = code;
    onLanguageChanged.Invoke(this);
    return true;
}

std::optional<std::string> LanguageManager::deviceLanguage() const {
    std::string code = DeviceLanguage::FromEnvironment();
    if (IsLanguageSupported(code)) return code;
    return std::nullopt;
}

const LanguageTable* LanguageManager::FindTable(const std::string& code) const {
    for (auto& [c, t] : tables_)
        if (c == code) return &t;
    return nullptr;
}

const LanguageTable& LanguageManager::table() const {
    // Static, so the returned reference stays valid when the current language has no table.
    static const LanguageTable empty;
    const LanguageTable* t = FindTable(current_);
    return t ? *t : empty;
}

const LanguageTable& LanguageManager::englishTable() const {
    static const LanguageTable empty;
    const LanguageTable* t = FindTable("en");
    return t ? *t : empty;
}


}  // namespace skarvel
