#pragma once
// One language the game can show: its table code ("en", "zh-Hans"), its name in English and
// its name in itself.
#include <string>

namespace skarvel {

struct LanguageInfo {
    std::string code;
    std::string englishName;
    std::string nativeName;

    template <class V> void Fields(V& v) {
        v("code", code);
        v("englishName", englishName);
        v("nativeName", nativeName);
    }
    bool operator==(const LanguageInfo&) const = default;
};

}  // namespace skarvel
