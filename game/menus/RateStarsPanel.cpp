#include "game/menus/RateStarsPanel.h"

#include "game/audio/AudioManager.h"
#include "game/menus/ModalPanel.h"
#include "game/server/ServerConstants.h"
#include "game/server/ServerManager.h"

namespace skarvel {

void RateStarsPanel::OnEnable() { ServerManager::LogEvent(EventName::RateAsked); }

void RateStarsPanel::Rate(int32_t rate) {
    AudioManager::PlayClick();
    ServerManager::LogEvent(EventName::RateRated, rate);
    // The social login service's own rating event has no desktop counterpart: nothing to send.
    if (ModalPanel* panel = ModalPanel::getCurrent(object())) panel->OnCustomAction(rate);
}

}  // namespace skarvel
