#include "game/ride/RideRunner.h"

#include <memory>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "game/core/GameManager.h"
#include "game/core/VehicleDescriptor.h"
#include "game/ride/LevelManager.h"
#include "game/vehicles/CarScript.h"

namespace skarvel {

namespace {
// A level of the play order, a level record of the content, or, for a scene with no record
// (test levels), a record made for this run.
Level* FindLevel(const std::string& id) {
    for (Level* l : GameManager::settings()->LevelList())
        if (l->identifier == id) return l;
    const std::string path = "Levels/" + id;
    if (Resources::Exists(path))
        if (Level* l = Resources::Load<Level>(path)) return l;
    if (!SceneManager::CanLoad(id)) return nullptr;
    auto made = std::make_unique<Level>();
    made->name = id;
    made->identifier = id;
    Level* raw = made.get();
    Resources::Add(path, std::unique_ptr<Record>(std::move(made)));
    return raw;
}
}  // namespace

const char* RideRunner::ImprovementName(PlayerData::Score::Improvement improvement) {
    switch (improvement) {
        case PlayerData::Score::Improvement::None: return "none";
        case PlayerData::Score::Improvement::Time: return "time";
        case PlayerData::Score::Improvement::Distance: return "distance";
    }
    return "none";
}

LevelManager* RideRunner::Begin(const RideOptions& options, std::string* error) {
    auto fail = [error](std::string message) -> LevelManager* {
        if (error) *error = std::move(message);
        return nullptr;
    };
    GameManagerImpl& gm = GameManager::instance();
    Level* level = FindLevel(options.level);
    if (!level) return fail("no level '" + options.level + "'");

    Object* vehicle = nullptr;
    if (options.vehicle.empty()) {
        vehicle = GameManager::settings()->freeVehicle.get();
        if (!vehicle) return fail("the settings name no free vehicle; pass --vehicle");
    } else {
        VehicleDescriptor* d = VehicleDescriptor::Load(options.vehicle);
        vehicle = d ? d->vehicleTemplate.get() : nullptr;
        if (!vehicle) return fail("no vehicle '" + options.vehicle + "'");
    }

    gm.SelectLevel(level);
    gm.SelectVehicle(vehicle);
    std::string scene = gm.StartGame();
    if (options.upgrades) gm.upgradeLevels = *options.upgrades;
    if (scene.empty()) scene = level->name;
    if (!SceneManager::CanLoad(scene)) return fail("no scene '" + scene + "' for level '" + options.level + "'");
    if (!SceneManager::LoadScene(scene)) return fail("scene '" + scene + "' failed to load");

    LevelManager* manager = FindObjectOfType<LevelManager>();
    if (!manager) return fail("scene '" + scene + "' has no LevelManager");
    if (!manager->carScript) return fail("level '" + options.level + "' spawned no vehicle");

    if (options.pilot) {
        Object* pilot = Object::Create("Pilot");
        auto* p = pilot->AddComponent<RidePilot>();
        p->kind = *options.pilot;
        p->seed = options.seed;
        p->levelManager = Ref<LevelManager>(manager);
    }
    return manager;
}

RideResult RideRunner::Finish(LevelManager* manager, const RideOptions& options, const std::function<void()>& perFrame) {
    Ref<LevelManager> m(manager);
    // Counted from here: frames run before the ride (waiting for a server) are not the ride's.
    const float start = Time::time();
    while (m && m->playing) {
        if (Time::time() - start >= options.maxSeconds) {
            // The player gives up.
            m->GameOver();
            break;
        }
        Engine::Frame(options.frameSeconds);
        if (perFrame) perFrame();
    }
    RideResult r;
    r.fixedSteps = Engine::fixedStepCount();
    if (LevelManager* lm = m.get()) {
        r.reason = lm->endReason();
        r.meters = lm->meters;
        r.length = lm->Length();
        r.time = lm->racingTime;
        r.coins = lm->coins;
        r.completed = lm->completed;
        r.improvement = lm->improvement();
        r.uuid = lm->uuid;
        if (CarScript* car = lm->carScript.get()) r.fuel = car->remainingFuel;
    }
    return r;
}

std::optional<RideResult> RideRunner::Run(const RideOptions& options, std::string* error) {
    LevelManager* manager = Begin(options, error);
    if (!manager) return std::nullopt;
    return Finish(manager, options);
}

}  // namespace skarvel
