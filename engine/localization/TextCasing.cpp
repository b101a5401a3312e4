#include "engine/localization/TextCasing.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/SharedLibrary.h"

namespace skarvel {

namespace {

// ICU is opened at the first text that needs its rules: most texts are plain ASCII, and a
// headless ride shows none. Its C functions carry the major version in their names (urename.h
// maps u_strToUpper to u_strToUpper_72), so the names are spelled as the headers spell them.
#define SKARVEL_ICU_NAME2(x) #x
#define SKARVEL_ICU_NAME(x) SKARVEL_ICU_NAME2(x)

struct IcuApi {
    decltype(&::u_strFromUTF8WithSub) fromUtf8 = nullptr;
    decltype(&::u_strToUTF8WithSub) toUtf8 = nullptr;
    decltype(&::u_strToUpper) toUpper = nullptr;
    decltype(&::uloc_forLanguageTag) forLanguageTag = nullptr;
};

const IcuApi* Icu() {
    static SharedLibrary& library =
        *new SharedLibrary("libicuuc.so." U_ICU_VERSION_SHORT, "libicu" U_ICU_VERSION_SHORT);
    static IcuApi api;
    static const bool ok = [] {
        SharedLibrary& l = library;
        bool all = l.Open() && l.Bind(api.fromUtf8, SKARVEL_ICU_NAME(u_strFromUTF8WithSub)) &&
                   l.Bind(api.toUtf8, SKARVEL_ICU_NAME(u_strToUTF8WithSub)) &&
                   l.Bind(api.toUpper, SKARVEL_ICU_NAME(u_strToUpper)) &&
                   l.Bind(api.forLanguageTag, SKARVEL_ICU_NAME(uloc_forLanguageTag));
        if (!all) Log::Error("text: " + l.error() + "; upper-casing only ASCII letters");
        return all;
    }();
    return ok ? &api : nullptr;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// ICU's two-pass convention: ask with the buffer there is, grow it to the length reported.
template <class C, class F> bool Fill(std::vector<C>& out, int32_t& length, F&& call) {
    UErrorCode status = U_ZERO_ERROR;
    length = call(out.data(), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = call(out.data(), int32_t(out.size()), &status);
    }
    return U_SUCCESS(status);
}

}  // namespace

std::string TextCasing::ToUpper(std::string_view text, std::string_view languageCode) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Only Turkish and Azeri change ASCII letters other than the plain way.
    std::string_view language = languageCode.substr(0, languageCode.find_first_of("-_"));
    bool dottedI = language == "tr" || language == "az";
    if (ascii && !dottedI) return AsciiUpper(text);
    const IcuApi* icu = Icu();
    if (!icu || text.size() > size_t(INT32_MAX / 4)) return AsciiUpper(text);

    // The language's locale id ("" is the root, the language-neutral rules); a tag ICU cannot
    // read in full counts as none.
    std::string locale;
    if (!languageCode.empty() && languageCode.size() < 256) {
        const std::string tag(languageCode);
        char id[ULOC_FULLNAME_CAPACITY] = {};
        int32_t parsed = 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = icu->forLanguageTag(tag.c_str(), id, int32_t(sizeof id), &parsed, &status);
        if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && parsed == int32_t(tag.size()) && n > 0)
            locale.assign(id, size_t(n));
    }

    const int32_t inLength = int32_t(text.size());
    std::vector<UChar> utf16(text.size() + 1);
    int32_t length = 0;
    if (!Fill(utf16, length, [&](UChar* d, int32_t cap, UErrorCode* s) {
            int32_t n = 0;
            icu->fromUtf8(d, cap, &n, text.data(), inLength, 0xFFFD, nullptr, s);
            return n;
        }))
        return AsciiUpper(text);
    const int32_t utf16Length = length;
    // Upper case can grow (ß becomes SS).
    std::vector<UChar> upper(size_t(utf16Length) + size_t(utf16Length) / 2 + 8);
    if (!Fill(upper, length, [&](UChar* d, int32_t cap, UErrorCode* s) {
            return icu->toUpper(d, cap, utf16.data(), utf16Length, locale.c_str(), s);
        }))
        return AsciiUpper(text);
    const int32_t upperLength = length;
    std::vector<char> utf8(size_t(upperLength) * 3 + 1);
    if (!Fill(utf8, length, [&](char* d, int32_t cap, UErrorCode* s) {
            int32_t n = 0;
            icu->toUtf8(d, cap, &n, upper.data(), upperLength, 0xFFFD, nullptr, s);
            return n;
        }))
        return AsciiUpper(text);
    return std::string(utf8.data(), size_t(length));
}

}  // namespace skarvel
