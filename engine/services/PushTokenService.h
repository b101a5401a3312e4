#pragma once
// Where push tokens come from: on Android the platform's push service through the Java bridge,
// which delivers the token to a named game object's method. One implementation is current at a
// time; on the desktop no token ever arrives. Tests install their own.
#include <functional>
#include <memory>
#include <string>

namespace skarvel {

class PushTokenService {
public:
    using Deliver = std::function<void(const std::string& token)>;

    virtual ~PushTokenService() = default;
    // Asks for the token; the platform hands it to `objectName`'s `method`, which `deliver`
    // stands for, once (or each time) its push service provides one.
    virtual void RequestToken(const std::string& objectName, const std::string& method, Deliver deliver) = 0;

    static PushTokenService& Current();
    static void SetCurrent(std::unique_ptr<PushTokenService> service);
};

class DesktopPushTokenService : public PushTokenService {
public:
    void RequestToken(const std::string&, const std::string&, Deliver) override {}
};

}  // namespace skarvel
