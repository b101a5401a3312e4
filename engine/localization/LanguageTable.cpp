#include "engine/localization/LanguageTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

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
class FlatReader {
public:
    explicit FlatReader(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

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

private:
    void Space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool Take(char c) {
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }
    bool AtEnd() {
        Space();
        return p_ == end_;
    }
    bool String(std::string& out) {
        out.clear();
        if (!Take('"')) return false;
        for (;;) {
            const char* run = p_;
            while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x20 && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            out.append(run, size_t(p_ - run));
            if (p_ == end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++p_ == end_) return false;
                switch (*p_++) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    default: return false;  // \u and anything wrong
                }
                continue;
            }
            const size_t n = Utf8Length();
            if (n == 0) return false;
            out.append(p_, n);
            p_ += n;
        }
    }
    // The length of the well-formed UTF-8 sequence at p_ (Unicode's table of well-formed byte
    // sequences: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
    size_t Utf8Length() const {
        auto at = [&](size_t i) { return p_ + i < end_ ? static_cast<unsigned char>(p_[i]) : 0u; };
        auto in = [](unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; };
        const unsigned b0 = at(0), b1 = at(1);
        if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
        if (in(b0, 0xE0, 0xEF)) {
            const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
            return in(b1, lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(b0, 0xF0, 0xF4)) {
            const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
            return in(b1, lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    const char* p_;
    const char* end_;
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
