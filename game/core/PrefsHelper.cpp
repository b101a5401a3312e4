/*
 * Layers typed values over the integer and string entries of the preferences store. Bools go
 * through the two integers in PrefsKeys, and a shown message is stored as the app version that
 * showed it, so one entry answers both the any-version and the this-version question.
 */
#include "game/core/PrefsHelper.h"

#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "game/core/PrefsKeys.h"

namespace skarvel {

bool PrefsHelper::GetBool(const std::string& key, bool def) {
    // A stored integer other than 1 reads as false, even when def is true.
    return Preferences::GetInt(key, def ? PrefsKeys::True : PrefsKeys::False) == PrefsKeys::True;
}

void PrefsHelper::SetBool(const std::string& key, bool value) {
    Preferences::SetInt(key, value ? PrefsKeys::True : PrefsKeys::False);
}

Guid PrefsHelper::GetGuid(const std::string& key) {
    std::string text = Preferences::GetString(key, "");
    if (text.empty()) return Guid::Empty();
    return Guid::Parse(text).value_or(Guid::Empty());
}

std::string PrefsHelper::MessageKey(const std::string& tag) { return "Message-" + tag; }

void PrefsHelper::SetMessageShown(const std::string& tag) {
    Preferences::SetString(MessageKey(tag), Application::version());
    Preferences::Save();
}

bool PrefsHelper::IsMessageShown(const std::string& tag, bool anyVersion) {
    std::string shown = Preferences::GetString(MessageKey(tag), "");
    if (shown.empty()) return false;
    return anyVersion || shown == Application::version();
}

}  // namespace skarvel
