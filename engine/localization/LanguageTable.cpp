#include "engine/localization/LanguageTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/PlainJson.h"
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

namespace {

// The top-level members as they are read, without a document tree: a table is read at every
// start-up, once per language. Values that are not strings (numbers, objects, arrays) are noted
// as none; a later member of the same key replaces an earlier one.
class TableReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::unordered_map<std::string, std::optional<std::string>> members;
    bool topIsObject = false;

    bool null() override { return Other(); }
    bool boolean(bool) override { return Other(); }
    bool number_integer(number_integer_t) override { return Other(); }
    bool number_unsigned(number_unsigned_t) override { return Other(); }
    bool number_float(number_float_t, const string_t&) override { return Other(); }
    bool binary(binary_t&) override { return Other(); }
    bool string(string_t& value) override {
        if (depth_ == 1) members[key_] = std::move(value);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) topIsObject = true;
        else Other();
        ++depth_;
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        Other();
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == 1) key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A value other than a string: a member with no text (inside it, nothing counts).
    bool Other() {
        if (depth_ == 1) members[key_] = std::nullopt;
        return true;
    }
    int depth_ = 0;
    std::string key_;
};

// The tables as they are written (an object of plain texts) read in one pass, without the
// general parser's bookkeeping; false for anything else (a value that is not a text, a \u
// escape, a byte order mark, bytes that are not UTF-8, bad JSON), which the general parser
// then reads, so that every document comes out exactly as it would from that one alone.
class FlatReader : PlainJsonScanner {
public:
    explicit FlatReader(const std::string& text) : PlainJsonScanner(text) {}

    bool Read(std::unordered_map<std::string, std::string>& out) {
        Space();
        if (!Take('{')) return false;
        Space();
        if (Take('}')) return AtEnd();
        std::string key, value;
        for (;;) {
            if (!String(key)) return false;
            Space();
            if (!Take(':')) return false;
            Space();
            if (!String(value)) return false;
            out.insert_or_assign(key, std::move(value));
            Space();
            if (Take('}')) return AtEnd();
            if (!Take(',')) return false;
            Space();
        }
    }
};

}  // namespace

std::optional<LanguageTable> LanguageTable::Parse(const std::string& text, const std::string& where,
                                                  std::string* error) {
    {
        LanguageTable table;
        if (FlatReader(text).Read(table.texts_)) return table;
    }
    TableReader reader;
    const bool json = nlohmann::json::sax_parse(text, &reader);
    if (!json || !reader.topIsObject) {
        if (error) *error = where + (!json ? ": not JSON" : ": not a JSON object of texts");
        return std::nullopt;
    }
    LanguageTable table;
    table.texts_.reserve(reader.members.size());
    std::vector<std::string> skipped;
    for (auto& [key, value] : reader.members) {
        if (value) table.texts_.emplace(key, std::move(*value));
        else skipped.push_back(key);
    }
    // In key order, as they always were.
    std::sort(skipped.begin(), skipped.end());
    for (const std::string& key : skipped) Log::Warning(where, ": \"", key, "\" is not a text; skipped");
    return table;
}

const std::string* LanguageTable::Find(const std::string& key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

}  // namespace skarvel
