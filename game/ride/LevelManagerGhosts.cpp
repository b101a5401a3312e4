// Where the ride controller meets ghost recording and playback: the recorder on the player's
// vehicle, the stored ghost raced beside it, and the ghost kept after an improving ride.
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "game/core/PrefsHelper.h"
#include "game/core/VehicleDescriptor.h"
#include "game/ghosts/GhostManager.h"
#include "game/ghosts/GhostVehicle.h"
#include "game/ride/LevelManager.h"
#include "game/vehicles/CarScript.h"

namespace skarvel {

namespace {
GhostVehicleRecorder* Recorder(const Ref<Component>& r) { return static_cast<GhostVehicleRecorder*>(r.get()); }
GhostVehiclePlayer* Player(const Ref<Component>& p) { return static_cast<GhostVehiclePlayer*>(p.get()); }
}  // namespace

LevelManager::GhostChoice& LevelManager::ghostChoice() {
    static GhostChoice c;
    return c;
}

// A recorder goes onto the player's vehicle when a level is selected.
void LevelManager::AddGhostRecorder() {
    CarScript* script = carScript.get();
    if (!script) return;
    ghostRecorder_ = Ref<Component>(script->object()->AddComponent<GhostVehicleRecorder>());
}

void LevelManager::SpawnStoredGhost(const std::string& level, const Vector3& spawn) {
    if (!PrefsHelper::GetBool("GhostEnabled", true)) return;
    const GhostChoice& choice = ghostChoice();
    if (choice.disabled) return;
    std::shared_ptr<GhostMetadata> metadata = GhostManager::GetMetadata(level);
    std::shared_ptr<GhostFile> file;
    if (!choice.file.empty()) {
        file = std::make_shared<GhostFile>();
        std::string error;
        if (!file->Read(choice.file, &error)) Log::Error("Ghost ", choice.file, ": ", error);
        if (!file->Valid()) {
            Log::Error("Ghost ", choice.file, " is not a ghost file");
            return;
        }
        if (!metadata) {
            metadata = std::make_shared<GhostMetadata>();
            metadata->level = level;
        }
    } else {
        if (!metadata) return;
        file = GhostManager::GetGhost(level);
    }
    const bool valid = file && file->Valid();
    // Own-best metadata still introduces the versus panel when its file is gone.
    if (metadata->personalBest || valid) ghostMetadata = metadata;
    if (!valid) return;

    VehicleDescriptor* descriptor = VehicleDescriptor::Load(*file->Vehicle);
    Object* tmpl = descriptor ? descriptor->vehicleTemplate.get() : nullptr;
    if (!tmpl) {
        Log::Warning("Ghost of vehicle '", *file->Vehicle, "' has no vehicle to show it");
        return;
    }
    // The ghost drives through the player and everything the player can touch, in a simulation
    // of its own: racing it leaves the player's ride exactly as it would be alone.
    GhostVehiclePlayer* player = GhostVehiclePlayer::Spawn(*tmpl, spawn, file);
    if (!player) return;
    ghost_ = Ref<Object>(player->object());
    ghostPlayer_ = Ref<Component>(player);
}

// The first pedal press starts the recording and the replay together.
void LevelManager::EnableGhosts() {
    if (auto* r = Recorder(ghostRecorder_)) r->SetEnabled(true);
    if (auto* p = Player(ghostPlayer_)) {
        p->SetEnabled(true);
        ghostRaced_ = true;
    }
}

void LevelManager::DisableGhostRecorder() {
    if (auto* r = Recorder(ghostRecorder_)) r->SetEnabled(false);
}

void LevelManager::FreezeGhostRecorder(float seconds) {
    if (auto* r = Recorder(ghostRecorder_)) r->Freeze(seconds);
}

ServerLink::GhostBytes LevelManager::GhostBytes() {
    auto* r = Recorder(ghostRecorder_);
    if (!r || !r->file) return {};
    std::shared_ptr<GhostFile> file = r->file;
    return [file]() -> std::optional<std::vector<uint8_t>> { return file->bytes(); };
}

void LevelManager::StoreGhost(const PlayerData::Score& score) {
    auto* r = Recorder(ghostRecorder_);
    Level* level = GameManager::level();
    if (!r || !r->file || !level) return;
    GhostMetadata m;
    m.level = level->identifier;
    m.ride = uuid;
    m.distance = score.Distance;
    m.time = score.Time;
    m.progress = score.Progress;
    m.personalBest = true;
    GhostManager::AddGhost(m, *r->file);
}

float LevelManager::GhostProgress() const {
    auto* p = Player(ghostPlayer_);
    if (!p || length_ == 0.0f) return -1.0f;
    return PositionInMeters(p->position().x) / length_;
}

void LevelManager::UpdateGhostAlpha() {
    auto* p = Player(ghostPlayer_);
    Transform* body = playerTransform.get();
    if (!p || !body) return;
    if (GhostRenderer* r = p->renderer())
        r->alpha = Mathf::Clamp(glm::distance(p->position(), body->position()) / 5.0f, 0.0f, 0.8f);
}

}  // namespace skarvel
