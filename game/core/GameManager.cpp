/*
 * Reads back the two recovery ids that GameManagerImpl::Load stores in the preferences after
 * reading a profile.
 */
#include "game/core/GameManager.h"

#include "game/core/PrefsHelper.h"
#include "game/core/PrefsKeys.h"

namespace skarvel {

Guid GameManager::recoveryProfileUuid() { return PrefsHelper::GetGuid(PrefsKeys::RecoveryProfile); }

Guid GameManager::recoveryDeviceUuid() { return PrefsHelper::GetGuid(PrefsKeys::RecoveryDevice); }

}  // namespace skarvel
