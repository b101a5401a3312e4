#include "engine/localization/TextCasing.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace skarvel {

std::string TextCasing::ToUpper(std::string_view text, std::string_view languageCode) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Only Turkish and Azeri change ASCII letters other than the plain way.
    std::string_view language = languageCode.substr(0, languageCode.find_first_of("-_"));
    bool dottedI = language == "tr" || language == "az";
    if (ascii && !dottedI) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return out;
    }
    icu::Locale locale = icu::Locale::getRoot();
    if (!languageCode.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(icu::StringPiece(languageCode.data(), int32_t(languageCode.size())), status);
        if (U_SUCCESS(status) && !tagged.isBogus()) locale = tagged;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    u.toUpper(locale);
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace skarvel
