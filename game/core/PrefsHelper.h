#pragma once
// Bools, identifiers and "already shown" marks in the preferences store. Bools are stored as
// the integers 1 and 0.
#include <string>

#include "engine/serialization/Guid.h"

namespace skarvel {

class PrefsHelper {
public:
    static bool GetBool(const std::string& key, bool def);
    // Does not save the store.
    static void SetBool(const std::string& key, bool value);
    // The empty GUID when the key is absent or its text is empty or not a GUID.
    static Guid GetGuid(const std::string& key);
    // "Message-" followed by tag.
    static std::string MessageKey(const std::string& tag);
    // Marks the message shown for the running app version and saves the store at once.
    static void SetMessageShown(const std::string& tag);
    // Whether the message was shown: in any version, or (anyVersion false) in this one.
    static bool IsMessageShown(const std::string& tag, bool anyVersion);
};

}  // namespace skarvel
