/*
 * Keeps the current login service in one function-local slot and implements the desktop one. That
 * one stores no login state: its answers are worked out from the test user setting each time they
 * are asked for.
 */
#include "engine/services/SocialLoginService.h"

#include "engine/platform/Application.h"

namespace skarvel {

namespace {
std::unique_ptr<SocialLoginService>& Service() {
    static std::unique_ptr<SocialLoginService> s = std::make_unique<DesktopSocialLoginService>();
    return s;
}
}  // namespace

SocialLoginService& SocialLoginService::Current() { return *Service(); }

void SocialLoginService::SetCurrent(std::unique_ptr<SocialLoginService> service) {
    // Null refills the slot instead of emptying it, so Current() can dereference without a check.
    // The replaced service is destroyed here, which ends references taken from Current() earlier.
    Service() = service ? std::move(service) : std::make_unique<DesktopSocialLoginService>();
}

std::string DesktopSocialLoginService::testUser() const { return Settings::GetString("socialLogin.testUser", ""); }

bool DesktopSocialLoginService::Init(std::function<void()> done, std::string*) {
    if (done) done();
    return true;
}

bool DesktopSocialLoginService::IsLoggedIn() const { return !testUser().empty(); }
std::string DesktopSocialLoginService::UserId() const { return testUser(); }

std::string DesktopSocialLoginService::AccessToken() const {
    std::string u = testUser();
    return u.empty() ? std::string() : "test:" + u;
}

void DesktopSocialLoginService::LogInWithReadPermissions(const std::vector<std::string>&, std::function<void()> done) {
    if (done) done();
}

}  // namespace skarvel
