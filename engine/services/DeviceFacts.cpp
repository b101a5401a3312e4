/*
 * Answers questions about the machine from small system files, uname, the locale variables and the
 * C library's clock. Most answers are read afresh on each call and fall back to a plainer one when
 * a source is missing. The device identifier is different: it is read from the config folder and,
 * when absent or malformed, made at random and stored there. One current implementation is shared
 * through Facts() and can be replaced.
 */
#include "engine/services/DeviceFacts.h"

#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

namespace skarvel {

namespace {

std::unique_ptr<DeviceFacts>& Facts() {
    static std::unique_ptr<DeviceFacts> f = std::make_unique<DesktopDeviceFacts>();
    return f;
}

// A file that is missing or unreadable gives an empty string, which callers treat as "no answer".
// Trailing white space goes too, so a stray carriage return cannot spoil the identifier check.
std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Each draw modulo 16 picks one hex digit, so 32 of them make 128 random bits. IsIdentifier must
// keep accepting exactly this form, or stored identifiers would be replaced.
std::string RandomIdentifier() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s += hex[rd() % 16];
    return s;
}

bool IsIdentifier(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

DeviceFacts& DeviceFacts::Current() { return *Facts(); }

void DeviceFacts::SetCurrent(std::unique_ptr<DeviceFacts> facts) {
    Facts() = facts ? std::move(facts) : std::make_unique<DesktopDeviceFacts>();
}

std::string DesktopDeviceFacts::deviceUniqueIdentifier() {
    std::string path = Files::Join(Folders::config(), "device-id");
    std::string id = FirstLine(path);
    // The usual way out: a valid stored identifier is returned and nothing is written.
    if (IsIdentifier(id)) return id;
    std::string fresh = RandomIdentifier();
    if (Files::Exists(path)) {
        // The file was there but holds no identifier: the machine gets a new identity, and the
        // old file stays beside it for a look, with the earlier damaged ones.
        std::string error;
        if (!Files::KeepDamagedCopy(path, 10, &error)) {
            Log::Error("Device id: ", path, " holds no identifier and cannot be moved aside (", error,
                       "); using a new one for this run");
            // Nothing is written in this case, so the damaged file stays where it is and the next
            // call makes yet another identifier.
            return fresh;
        }
        Log::Error("Device id: ", path, " holds no identifier; kept it as ", Files::DamagedCopyName(path, 0),
                   " and made a new one");
    }
    Files::EnsureDirectory(Folders::config());
    Files::WriteAtomic(path, fresh + "\n");
    return fresh;
}

std::string DesktopDeviceFacts::deviceModel() {
    std::string vendor = FirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    // Joins both names with a space, or takes whichever one is there: vendor "Acme" and product
    // "X1" give "Acme X1", while an empty vendor gives "X1".
    std::string model = vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
    if (!model.empty()) return model;
    utsname u{};
    if (uname(&u) == 0) return std::string("PC (") + u.machine + ")";
    return "PC";
}

std::string DesktopDeviceFacts::operatingSystem() {
    std::string pretty;
    std::ifstream in("/etc/os-release");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // "PRETTY_NAME=" is 12 characters long, so the value starts at index 12. A value in quotes
        // then loses its first and last character.
        pretty = line.substr(12);
        if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'')) pretty = pretty.substr(1, pretty.size() - 2);
    }
    utsname u{};
    std::string kernel;
    if (uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release;
    // Either half may be missing: both give "name (kernel)", one alone stands by itself, and with
    // neither the answer is "Linux".
    if (pretty.empty()) return kernel.empty() ? "Linux" : kernel;
    return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

std::string DesktopDeviceFacts::applicationVersion() { return Application::version(); }
std::string DesktopDeviceFacts::platformName() { return Application::platform(); }

int64_t DesktopDeviceFacts::timeZoneOffsetSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    // tm_gmtoff counts seconds east of UTC and includes daylight saving when it is in force: 3600
    // for one hour ahead, negative to the west.
    return int64_t(local.tm_gmtoff);
}

std::string DesktopDeviceFacts::preferredLanguage() {
    // The POSIX locale variables in their order of precedence: "pt_BR.UTF-8" -> "pt".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        // The C and POSIX locales, also as "C.UTF-8", name no language, so the next variable gets
        // its turn.
        if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) continue;
        size_t end = 0;
        while (end < s.size() && std::isalpha(static_cast<unsigned char>(s[end]))) ++end;
        std::string lang = s.substr(0, end);
        for (auto& c : lang) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Language codes have two or three letters. A value such as "english" yields seven letters
        // and is passed over for the next variable.
        if (lang.size() >= 2 && lang.size() <= 3) return lang;
    }
    return "en";
}

void DesktopDeviceFacts::RequestAdvertisingIdentifier(AdvertisingIdCallback callback) {
    // A desktop has no advertising identifier: the answer says so by carrying no error text.
    if (callback) callback("", false, std::nullopt);
}

}  // namespace skarvel
