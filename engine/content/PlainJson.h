#pragma once
// A quicker reader for the content files as they are written: plain JSON without comments, \u
// escapes or a byte order mark. Content loading is most of a scene's start, and the general
// parser spends most of that on its bookkeeping per character.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/content/Fields.h"

namespace skarvel {

// Reads `text` into `out` exactly as nlohmann's parser would (same values, number kinds, key
// order, later duplicate keys replacing earlier ones) and returns true; returns false, leaving
// `out` unspecified, for anything it does not take on (comments, \u escapes, a byte order mark,
// deep nesting, bytes that are not UTF-8, bad JSON): the general parser reads those instead.
bool ReadPlainJson(std::string_view text, Json& out);

// The lexical part of those quick readers (also the language tables'): white space, single
// characters, and strings without \u escapes whose bytes are well-formed UTF-8. Every step
// returns false where the general parser has to take over.
class PlainJsonScanner {
public:
    explicit PlainJsonScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

protected:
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
    bool String(std::string& out);
    // The length of the well-formed UTF-8 sequence at p_ (no overlong forms, no surrogates,
    // nothing past U+10FFFF), or 0.
    size_t Utf8Length() const;

    const char* p_;
    const char* end_;
};

}  // namespace skarvel
