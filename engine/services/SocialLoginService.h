#pragma once
// The social login service (friends on leaderboards). One implementation is current at a
// time. The desktop one has no real provider: nobody is logged in unless a local test
// provider is configured with the setting "socialLogin.testUser" (an account id); that
// account then counts as logged in with the token "test:<id>", which a development server
// started with "devAuth" accepts. Tests install their own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skarvel {

class SocialLoginService {
public:
    virtual ~SocialLoginService() = default;

    // Starts the service; done() runs once it is ready. Returns false with *notImplemented
    // set when the service does not exist on this platform (done is then never called).
    virtual bool Init(std::function<void()> done, std::string* notImplemented) = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual std::string UserId() const = 0;
    virtual std::string AccessToken() const = 0;
    // Asks the user to log in; done() runs once the attempt is over, logged in or not.
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> done) = 0;
    // Reports that the application came up (the provider's install statistics).
    virtual void ActivateApp() = 0;
    // The deferred app link the provider holds for this install; none or empty for none.
    virtual void FetchDeferredAppLink(std::function<void(const std::optional<std::string>& targetUrl)> done) = 0;

    static SocialLoginService& Current();
    static void SetCurrent(std::unique_ptr<SocialLoginService> service);
};

class DesktopSocialLoginService : public SocialLoginService {
public:
    bool Init(std::function<void()> done, std::string* notImplemented) override;
    bool IsLoggedIn() const override;
    std::string UserId() const override;
    std::string AccessToken() const override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, std::function<void()> done) override;
    void ActivateApp() override {}
    void FetchDeferredAppLink(std::function<void(const std::optional<std::string>&)> done) override {
        if (done) done(std::nullopt);
    }

private:
    std::string testUser() const;
};

}  // namespace skarvel
