#include "engine/localization/LanguageTable.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace skarvel {

std::optional<LanguageTable> LanguageTable::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path, error);
}

std::optional<LanguageTable> LanguageTable::Parse(const std::string& text, const std::string& where,
                                                  std::string* error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error) *error = where + (doc.is_discarded() ? ": not JSON" : ": not a JSON object of texts");
        return std::nullopt;
    }
    LanguageTable table;
    table.texts_.reserve(doc.size());
    for (auto& [key, value] : doc.items()) {
        if (!value.is_string()) {
            Log::Warning(where, ": \"", key, "\" is not a text; skipped");
            continue;
        }
        table.texts_.emplace(key, value.get<std::string>());
    }
    return table;
}

const std::string* LanguageTable::Find(const std::string& key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

}  // namespace skarvel
