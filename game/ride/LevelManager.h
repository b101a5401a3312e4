#pragma once
// The ride controller of a level scene: spawns the selected vehicle (and the stored ghost),
// places the coins, loads the HUD beside the level, measures distance and racing time, decides
// when the ride is finished or lost, ends it with a reason ("finish", "crash", "fuel", "user"),
// saves the result and leads back to the menu or into a restart.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/serialization/Guid.h"
#include "game/core/GameManager.h"
#include "game/core/PlayerData.h"
#include "game/core/ServerLink.h"
#include "game/ghosts/GhostMetadata.h"
#include "game/ride/PedalInput.h"

namespace skarvel {

class AudioSource;
class CameraScript;
class CarScript;
class Celebration;
class Checkpoint;
class CoinSpawner;
class FuelCanScript;
class RideHud;

class LevelManager : public Component {
public:
    static constexpr float metersPerUnit = 1.5f;

    Ref<RideHud> ui;
    Vector3 startPosition{0, 0, 0};
    Vector3 testPosition{2, 0, 0};
    Ref<Celebration> balloonSystem;
    Vector3 endPosition{0, 0, 0};
    Vector2 gravity{0, -9.81f};
    Color particleColor{0.5f, 0.4f, 0.3f, 1.0f};
    bool showInstructions = false;
    Ref<CoinSpawner> coinSpawner;
    int32_t targetCoinValue = 0;
    Ref<Object> camera;
    Ref<Object> car;
    Ref<CarScript> carScript;
    Ref<Transform> playerTransform;
    std::shared_ptr<GhostMetadata> ghostMetadata;
    // The pedals every writer holds (the keyboard, a pilot, the HUD), combined once a frame.
    PedalInput pedals;
    // What `pedals` gave this frame.
    bool go = false;
    bool stop = false;
    Guid uuid;
    float meters = 0.0f;
    int32_t coins = 0;
    bool finished = false;
    bool completed = false;
    bool fuelDisabled = false;
    float racingTime = 0.0f;
    float timeout = 3.0f;
    bool paused = false;
    bool playing = true;
    bool racing = false;
    Ref<AudioClip> themeClip;
    Ref<AudioClip> coinAudioClip;
    Ref<AudioClip> fuelCanAudioClip;
    Ref<AudioClip> fuelWarningClip;
    // Played at volume 1 when the finish is reached and when a checkpoint is passed.
    Ref<AudioClip> finishAudioClip;
    Ref<AudioClip> checkpointAudioClip;
    Ref<AudioSource> sfxAudioSource;
    Ref<AudioSource> engineAudioSource;
    float engineAudioPitch = 1.0f;
    Ref<AudioSource> engineHighAudioSource;
    Ref<Object> unlockLevelMark;
    Ref<Object> testCarTemplate;
    std::array<int32_t, 4> testUpgradeLevels{1, 1, 1, 1};
    Ref<CameraScript> cameraScript;
    bool picture = false;

    template <class V> void Fields(V& v) {
        v("startPosition", startPosition);
        v("testPosition", testPosition);
        v("gravity", gravity);
        v("particleColor", particleColor);
        v("showInstructions", showInstructions);
        v("coinSpawner", coinSpawner);
        v("targetCoinValue", targetCoinValue);
        v("camera", camera);
        v("themeClip", themeClip);
        v("coinAudioClip", coinAudioClip);
        v("fuelCanAudioClip", fuelCanAudioClip);
        v("fuelWarningClip", fuelWarningClip);
        v("finishAudioClip", finishAudioClip);
        v("checkpointAudioClip", checkpointAudioClip);
        v("sfxAudioSource", sfxAudioSource);
        v("engineAudioSource", engineAudioSource);
        v("engineHighAudioSource", engineHighAudioSource);
        v("unlockLevelMark", unlockLevelMark);
        v("testCarTemplate", testCarTemplate);
        v("testUpgradeLevels", testUpgradeLevels);
    }

    // The end reasons.
    static constexpr const char* ReasonFinish = "finish";
    static constexpr const char* ReasonCrash = "crash";
    static constexpr const char* ReasonFuel = "fuel";
    static constexpr const char* ReasonUser = "user";

    // Headless runs may race another ghost file than the stored one, or none (skarvel-sim ride).
    struct GhostChoice {
        bool disabled = false;
        std::string file;  // empty: the level's stored ghost
    };
    static GhostChoice& ghostChoice();
    // Whether a ghost vehicle replayed in this ride.
    bool ghostRaced() const { return ghostRaced_; }

    // Called by the HUD.
    void Pause();
    void Resume();
    void GameOver();
    void Refuel(bool paid);
    void Restart(bool save);
    void Menu(MenuTarget target);

    // Called by level objects.
    void OnCoinCollected(int32_t value);
    void OnFuelCanCollected(FuelCanScript* fuelCan);
    void OnCheckpointCollected(Checkpoint* checkpoint);
    void PlaySfxClip(AudioClip* clip, float volume);
    void PlayFuelWarning();
    float PositionInMeters(float x) const { return (x - startPosition.x) * metersPerUnit; }
    Vector3 EndPosition() const { return endPosition; }
    float Length() const { return length_; }

    PlayerData::Score::Improvement Save(const std::string& reason);
    // The reason the ride would end with now.
    std::string EndReason() const;
    // The reason GameOver ended the ride with, empty while it runs.
    const std::string& endReason() const { return endReason_; }
    // What the saved ride improved (None until it has ended).
    PlayerData::Score::Improvement improvement() const { return improvement_; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDisable() override;

    // Reads the pedals and hands them to the vehicle. Runs at the end of the platform-events
    // phase of every frame, after input and before the fixed steps that drive with them.
    void TakePedals();

private:
    bool RideOverForVehicle() const;
    Routine LoadHud();
    void FitPhysicsSubSteps(const CarScript& vehicle);
    void TakePicture();
    bool DriverDown() const;
    bool OutOfFuel() const;
    void LoadSceneThroughCurtain(const std::string& scene);

    // Ghost hooks: where the ride meets ghost recording and playback (LevelManagerGhosts.cpp).
    void AddGhostRecorder();
    void SpawnStoredGhost(const std::string& level, const Vector3& spawn);
    void EnableGhosts();
    void DisableGhostRecorder();
    void FreezeGhostRecorder(float seconds);
    ServerLink::GhostBytes GhostBytes();
    void StoreGhost(const PlayerData::Score& score);
    // The ghost vehicle's progress (-1 without a ghost) and its fading as it nears the player.
    float GhostProgress() const;
    void UpdateGhostAlpha();

    float length_ = 0.0f;
    std::string endReason_;
    PlayerData::Score::Improvement improvement_ = PlayerData::Score::Improvement::None;
    Ref<Component> ghostRecorder_;
    Ref<Component> ghostPlayer_;
    Ref<Object> ghost_;
    bool ghostRaced_ = false;
    // The HUD's pedal fields, as one more writer.
    PedalInput::Writer hudPedals_;
};

}  // namespace skarvel
