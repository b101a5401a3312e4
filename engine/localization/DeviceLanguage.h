#pragma once
// The device's language as a table code, from the POSIX locale variables.
#include <string>
#include <string_view>

namespace skarvel {

class DeviceLanguage {
public:
    // A POSIX locale name ("de_DE.UTF-8", "zh_TW", "pt_BR@euro") or a language tag ("zh-Hant")
    // as a table code: Chinese by script or region ("zh_CN" -> "zh-Hans", "zh_TW"/"zh_HK" ->
    // "zh-Hant"), every other language by its language alone ("pt_BR" -> "pt"). "C", "POSIX"
    // and empty read as "en".
    static std::string FromLocale(std::string_view locale);
    // The first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, mapped as above.
    static std::string FromEnvironment();
};

}  // namespace skarvel
