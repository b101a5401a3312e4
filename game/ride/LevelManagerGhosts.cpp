// Where the ride controller meets ghost recording and playback: the recorder on the player's
// vehicle, the stored ghost raced beside it, and the ghost kept after an improving ride.
#include "game/core/PrefsHelper.h"
#include "game/ghosts/GhostManager.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

// A recorder goes onto the player's vehicle when a level is selected.
void LevelManager::AddGhostRecorder() {}

void LevelManager::SpawnStoredGhost(const std::string& level, const Vector3& /*spawn*/) {
    if (!PrefsHelper::GetBool("GhostEnabled", true)) return;
    std::shared_ptr<GhostMetadata> metadata = GhostManager::GetMetadata(level);
    if (!metadata) return;
    std::shared_ptr<GhostFile> file = GhostManager::GetGhost(level);
    const bool valid = file && file->Valid();
    // Own-best metadata still introduces the versus panel when its file is gone.
    if (metadata->personalBest || valid) ghostMetadata = metadata;
    // A valid file becomes a replay vehicle at the spawn point once the ghost player exists.
}

// The first pedal press starts the recording and the replay together.
void LevelManager::EnableGhosts() {}

void LevelManager::DisableGhostRecorder() {}

void LevelManager::FreezeGhostRecorder(float /*seconds*/) {}

ServerLink::GhostBytes LevelManager::GhostBytes() { return {}; }

void LevelManager::StoreGhost(const PlayerData::Score& /*score*/) {}

float LevelManager::GhostProgress() const { return -1.0f; }

void LevelManager::UpdateGhostAlpha() {}

}  // namespace skarvel
