#pragma once
// The games sign-in service (achievements, a server authorisation code for linking the
// profile). One implementation is current at a time; the desktop one reports the service as
// not available, so the game skips sign-in. Tests install their own.
#include <functional>
#include <memory>
#include <string>

namespace skarvel {

class GamesSignInService {
public:
    virtual ~GamesSignInService() = default;

    // Whether the service can run on this device at all.
    virtual bool IsAvailable() const = 0;
    // Prepares the service: ask for a server authorisation code (refreshing the refresh token
    // when forceRefresh) with the given OAuth scope.
    virtual void Initialize(bool requestServerAuthCode, bool forceRefresh, const std::string& scope) = 0;
    virtual bool IsSignedIn() const = 0;
    // Signs the local user in; silent skips the prompt. done(success) runs once, later.
    virtual void SignIn(bool silent, std::function<void(bool)> done) = 0;
    // The authorisation code handed out by the last sign-in, or empty.
    virtual std::string GetServerAuthCode() const = 0;
    // Asks for a fresh code for a user already signed in; done(code) runs once, later (empty
    // on failure).
    virtual void GetAnotherServerAuthCode(bool reauthenticate, std::function<void(std::string)> done) = 0;
    // Progress of an achievement, 0 to 100.
    virtual void ReportProgress(const std::string& achievementId, double progress) = 0;

    static GamesSignInService& Current();
    // Replaces the current service (null: back to the desktop one). Also deactivates it.
    static void SetCurrent(std::unique_ptr<GamesSignInService> service);
    // Makes the service the active social platform: sign-in and achievements go to it.
    static void Activate();
    static bool IsActive();
};

// Desktop: there is no games sign-in service.
class DesktopGamesSignInService : public GamesSignInService {
public:
    bool IsAvailable() const override { return false; }
    void Initialize(bool, bool, const std::string&) override {}
    bool IsSignedIn() const override { return false; }
    void SignIn(bool, std::function<void(bool)> done) override {
        if (done) done(false);
    }
    std::string GetServerAuthCode() const override { return {}; }
    void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override {
        if (done) done({});
    }
    void ReportProgress(const std::string&, double) override {}
};

}  // namespace skarvel
