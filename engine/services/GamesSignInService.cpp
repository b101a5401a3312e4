/*
 * Keeps the current sign-in service together with the flag that says whether it is the active
 * social platform. Both live in one struct, so a replaced service starts out inactive until
 * Activate is called again.
 */
#include "engine/services/GamesSignInService.h"

namespace skarvel {

namespace {

struct SignInState {
    std::unique_ptr<GamesSignInService> service = std::make_unique<DesktopGamesSignInService>();
    bool active = false;
};

SignInState& State() {
    static SignInState s;
    return s;
}

}  // namespace

GamesSignInService& GamesSignInService::Current() { return *State().service; }

void GamesSignInService::SetCurrent(std::unique_ptr<GamesSignInService> service) {
    State().service = service ? std::move(service) : std::make_unique<DesktopGamesSignInService>();
    State().active = false;
}

void GamesSignInService::Activate() { State().active = true; }

bool GamesSignInService::IsActive() { return State().active; }

}  // namespace skarvel
