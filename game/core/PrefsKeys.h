/*
 * Gives shared preference entries one spelling and fixes the two integers that stand for a bool.
 * Values are found again by these exact texts, so changing a key leaves the value saved under the
 * old one behind.
 */
#pragma once
// Keys of the preferences store that more than one part of the game uses.
namespace skarvel {

struct PrefsKeys {
    // PrefsHelper writes these integers and compares with True when reading, so a new value here
    // changes how stored entries read.
    static constexpr int True = 1;
    static constexpr int False = 0;
    static constexpr const char* RecoveryProfile = "RecoveryProfile";
    static constexpr const char* RecoveryDevice = "RecoveryDevice";
    static constexpr const char* GhostEnabled = "GhostEnabled";
    static constexpr const char* ShadowsEnabled = "ShadowsEnabled";
    static constexpr const char* SaveBatteryEnabled = "SaveBatteryEnabled";
    static constexpr const char* InvertedAcceleration = "InvertedAcceleration";
    static constexpr const char* InvertedTilt = "InvertedTilt";
    static constexpr const char* RatePromptTag = "RatePrompt";
    static constexpr const char* ReorderedAlertTag = "ReorderedAlert";
    static constexpr const char* FriendsBadgeTag = "FriendsBadge";
};

}  // namespace skarvel
