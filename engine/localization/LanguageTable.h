#pragma once
// The texts of one language by key, read from a flat JSON object {"key": "text", ...}.
#include <optional>
#include <string>
#include <unordered_map>

namespace skarvel {

class LanguageTable {
public:
    // The table in `path`; none (with the reason in `error`) when the file is missing, is not
    // JSON or is not an object. Members whose value is not a string are skipped with a warning.
    static std::optional<LanguageTable> Load(const std::string& path, std::string* error = nullptr);
    // Same, from the document's text; `where` names it in messages.
    static std::optional<LanguageTable> Parse(const std::string& text, const std::string& where,
                                              std::string* error = nullptr);

    // The text of `key`, or null when the table has none.
    const std::string* Find(const std::string& key) const;
    void Set(const std::string& key, std::string text) { texts_[key] = std::move(text); }
    size_t size() const { return texts_.size(); }
    const std::unordered_map<std::string, std::string>& texts() const { return texts_; }

private:
    std::unordered_map<std::string, std::string> texts_;
};

}  // namespace skarvel
