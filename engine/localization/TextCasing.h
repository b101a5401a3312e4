#pragma once
// Upper-casing by a language's rules (ICU full case mapping): German "ß" becomes "SS",
// Turkish and Azeri "i" becomes "İ", Greek drops its accents.
#include <string>
#include <string_view>

namespace skarvel {

class TextCasing {
public:
    // `text` (UTF-8) in upper case by the rules of `languageCode` (a table code or language
    // tag; empty for the language-neutral rules). Bytes that are not UTF-8 come out as U+FFFD.
    static std::string ToUpper(std::string_view text, std::string_view languageCode);
};

}  // namespace skarvel
