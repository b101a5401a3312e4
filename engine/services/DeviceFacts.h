#pragma once
// Facts about the device the game runs on, as the start request reports them. One
// implementation is current at a time; the desktop one answers honestly for the machine it
// runs on. Tests install their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace skarvel {

class DeviceFacts {
public:
    // (identifier, tracking enabled, error text). A platform without an advertising
    // identifier answers with no error text at all; one that failed answers with a text.
    using AdvertisingIdCallback =
        std::function<void(const std::string& id, bool trackingEnabled, const std::optional<std::string>& error)>;

    virtual ~DeviceFacts() = default;
    // A stable identifier of this device (installation).
    virtual std::string deviceUniqueIdentifier() = 0;
    virtual std::string deviceModel() = 0;
    // The operating system's name and version.
    virtual std::string operatingSystem() = 0;
    // The package that installed the application; none when unknown.
    virtual std::optional<std::string> installerPackageName() = 0;
    // The install referrer's tracking id; none when there is none.
    virtual std::optional<std::string> installTrackingId() = 0;
    virtual std::string applicationVersion() = 0;
    virtual std::string platformName() = 0;
    // The local time zone's current offset from UTC, in seconds.
    virtual int64_t timeZoneOffsetSeconds() = 0;
    // The system's language code ("en", "pt").
    virtual std::string preferredLanguage() = 0;
    // Asks for the advertising identifier; the answer may come later, or never.
    virtual void RequestAdvertisingIdentifier(AdvertisingIdCallback callback) = 0;

    static DeviceFacts& Current();
    // Replaces the current implementation (null: back to the desktop one).
    static void SetCurrent(std::unique_ptr<DeviceFacts> facts);
};

// The desktop machine: the identifier is a random one made once and kept in the config
// folder ("device-id"), so no hardware identifier leaves the machine; the model is the
// firmware's product name; the system text comes from os-release and uname; there is no
// installer, tracking id or advertising identifier.
class DesktopDeviceFacts : public DeviceFacts {
public:
    std::string deviceUniqueIdentifier() override;
    std::string deviceModel() override;
    std::string operatingSystem() override;
    std::optional<std::string> installerPackageName() override { return std::nullopt; }
    std::optional<std::string> installTrackingId() override { return std::nullopt; }
    std::string applicationVersion() override;
    std::string platformName() override;
    int64_t timeZoneOffsetSeconds() override;
    std::string preferredLanguage() override;
    void RequestAdvertisingIdentifier(AdvertisingIdCallback callback) override;
};

}  // namespace skarvel
