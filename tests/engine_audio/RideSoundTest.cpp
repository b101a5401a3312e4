/*
 * Plays whole rides with tones for clips and checks that engine, coin, checkpoint, finish, crash
 * and music are heard when the ride's state calls for them. Begin starts a ride from the options,
 * RideRunner::Finish runs it to its end, and a callback notes the capture time at which a count or
 * flag changes. Those times then choose the windows in which a tone must be present or absent. The
 * last test compares the results of a ride with and without a capture.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Resources.h"
#include "engine/core/Object.h"
#include "game/audio/AudioManager.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "tests/engine_audio/Signal.h"
#include "tests/game_ride/RideFixture.h"

using namespace skarvel;
using namespace skarvel::audiotest;

namespace {

// The engine sweeps from 100 Hz to 2 * 150 = 300 Hz, and the other tones all lie above that range,
// so a search for the engine does not pick them up.
constexpr double IdleHz = 100, HighHz = 150, CoinHz = 3000, MusicHz = 700, SmashHz = 1200, FinishHz = 1600,
                 CheckpointHz = 2200, FuelCanHz = 4000;

// forest01 with the auto pilot, its clips replaced by tones: idle engine 100 Hz, high-revving
// engine 150 Hz (300 Hz at the top pitch of 2), coin a 3 kHz blip, the level theme 700 Hz, the
// finish 1.6 kHz, a checkpoint 2.2 kHz, a fuel can 4 kHz.
struct RideSoundTest : ridetest::RideFixture {
    RideOptions options;
    void SetUp() override {
        RideFixture::SetUp();
        options.level = "forest01";
        options.pilot = RidePilot::Kind::Auto;
        // The ghost choice is static and outlives the test, so TearDown puts the default back.
        LevelManager::ghostChoice().disabled = true;
        MakeTone(*Resources::Load<AudioClip>("Audio/engine_idle"), IdleHz, 1.0);
        MakeTone(*Resources::Load<AudioClip>("Audio/engine_high"), HighHz, 1.0);
        MakeTone(*Resources::Load<AudioClip>("Audio/coin"), CoinHz, 0.08);
        MakeTone(*Resources::Load<AudioClip>("Audio/theme_forest"), MusicHz, 1.0);
        MakeTone(*Resources::Load<AudioClip>("Audio/head_smash"), SmashHz, 0.3);
        MakeTone(*Resources::Load<AudioClip>("Audio/finish"), FinishHz, 1.0);
        MakeTone(*Resources::Load<AudioClip>("Audio/checkpoint"), CheckpointHz, 0.3);
        MakeTone(*Resources::Load<AudioClip>("Audio/fuel_can"), FuelCanHz, 0.2);
    }
    void TearDown() override {
        AudioEngine::Close();
        AudioManager::SetTemplate(nullptr);
        LevelManager::ghostChoice() = {};
        RideFixture::TearDown();
    }
    // Uses EXPECT because a fatal ASSERT returns without a value and does not compile in a
    // function that returns a pointer. Callers therefore check for null themselves before using
    // the level.
    LevelManager* Begin() {
        std::string error;
        LevelManager* m = RideRunner::Begin(options, &error);
        EXPECT_NE(m, nullptr) << error;
        return m;
    }
};

TEST_F(RideSoundTest, TheEngineRisesInPitchAsTheRideGetsGoingAndCoinsSoundWhenPickedUp) {
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    LevelManager* m = Begin();
    ASSERT_NE(m, nullptr);
    std::vector<double> coinTimes;
    int32_t coins = 0;
    RideResult r = RideRunner::Finish(m, options, [&] {
        // Notes a time when the count differs from the last one seen, so two coins taken between
        // two calls give one entry.
        if (m->coins != coins) coinTimes.push_back(AudioEngine::capturedSeconds());
        coins = m->coins;
    });
    ASSERT_EQ(r.reason, "finish");
    // Adds 0.5 s after the end of the ride, enough to hold the last 0.3 s that is checked for
    // silence.
    Engine::RunFrames(25, 0.02);  // the ride has ended: audio is paused
    const auto& out = AudioEngine::captured();

    EXPECT_NEAR(Dominant(out, 0.0, 0.1, 50, 600), IdleHz, 15);
    // At the top pitch of 2 the 150 Hz clip is heard at 300 Hz.
    EXPECT_NEAR(Dominant(out, 2.0, 3.0, 50, 600), 2 * HighHz, 10);
    EXPECT_LT(Rms(out, AudioEngine::capturedSeconds() - 0.3, AudioEngine::capturedSeconds()), 0.001f);

    ASSERT_FALSE(coinTimes.empty());
    // Only the first coin is checked, since the quiet window before a later one could contain an
    // earlier coin's blip.
    const double first = coinTimes.front();
    // The blip sounds in the frame of the pick-up and not before it.
    EXPECT_GT(ToneLevel(out, first - 0.02, first + 0.05, CoinHz), 0.02f);
    EXPECT_LT(ToneLevel(out, first - 0.5, first - 0.05, CoinHz), 0.002f);
}

// A burst that starts at `at` and was not there just before it.
void ExpectBurstAt(const std::vector<float>& out, double at, double hz, const char* what) {
    EXPECT_GT(ToneLevel(out, at - 0.02, at + 0.2, hz), 0.05f) << what << " at " << at;
    // Stops 50 ms short of the mark, so that the start of the burst itself is not taken for
    // earlier sound.
    EXPECT_LT(ToneLevel(out, at - 0.5, at - 0.05, hz), 0.002f) << what << " before " << at;
}

TEST_F(RideSoundTest, TheFinishAndTheCheckpointSoundWhenReachedAndTheLevelThemePlaysUnderTheEngine) {
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    LevelManager* m = Begin();
    ASSERT_NE(m, nullptr);
    // The Ref turns false once the checkpoint object is gone, and the callback takes that as the
    // moment it was reached.
    Ref<Object> checkpoint(Object::Find("Checkpoint 0"));
    ASSERT_TRUE(checkpoint);
    double finishAt = -1, checkpointAt = -1;
    // The frame's sound is mixed when it ends, so the moment is the capture time before it.
    double frameStart = AudioEngine::capturedSeconds();
    RideResult r = RideRunner::Finish(m, options, [&] {
        if (checkpointAt < 0 && !checkpoint) checkpointAt = frameStart;
        if (finishAt < 0 && m->finished) finishAt = frameStart;
        // Updated last, so the next call still sees the capture time from before its own frame was
        // mixed.
        frameStart = AudioEngine::capturedSeconds();
    });
    ASSERT_EQ(r.reason, "finish");
    // Both times start at -1, so this also fails when the checkpoint was never reached.
    ASSERT_GT(checkpointAt, 0);
    ASSERT_GT(finishAt, checkpointAt);
    const auto& out = AudioEngine::captured();

    ExpectBurstAt(out, finishAt, FinishHz, "finish");
    ExpectBurstAt(out, checkpointAt, CheckpointHz, "checkpoint");
    // The finish tone must not sound at the checkpoint or on the way from there to the finish.
    EXPECT_LT(ToneLevel(out, checkpointAt + 0.5, finishAt - 0.1, FinishHz), 0.002f);
    // The gameplay theme plays through the whole ride, under the engine at full revs.
    for (double at : {2.0, checkpointAt, finishAt + 1.0}) EXPECT_GT(ToneLevel(out, at, at + 0.5, MusicHz), 0.1f) << at;
    // The engine is checked at full revs during the ride only; the moment after the finish is left
    // to the music.
    for (double at : {2.0, checkpointAt}) EXPECT_GT(ToneLevel(out, at, at + 0.5, 2 * HighHz), 0.02f) << at;
}

TEST_F(RideSoundTest, EffectsOffSilencesTheRideAndItsPauseHoldsItButNotTheMusic) {
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    LevelManager* m = Begin();
    ASSERT_NE(m, nullptr);
    Engine::RunFrames(50, 0.02);
    AudioManager::SetSfxOn(false);
    // Half a second for the switch to take effect before the mark; the next half second is the one
    // measured.
    Engine::RunFrames(25, 0.02);
    const double off = AudioEngine::capturedSeconds();
    Engine::RunFrames(25, 0.02);
    // Effects come back on before the pause, so the engine's silence in the next window is due to
    // the pause and not to the switch.
    AudioManager::SetSfxOn(true);
    m->Pause();
    Engine::RunFrames(5, 0.02);
    const double paused = AudioEngine::capturedSeconds();
    Engine::RunFrames(25, 0.02);
    m->Resume();
    Engine::RunFrames(5, 0.02);
    const double resumed = AudioEngine::capturedSeconds();
    Engine::RunFrames(25, 0.02);
    const auto& out = AudioEngine::captured();

    // The engine's pitch depends on the revs at that moment, so this tries 100 to 300 Hz in steps
    // of 5 and keeps the strongest level. A silent result then means silence over the whole range.
    auto engineLevel = [&](double a, double b) {
        float l = 0;
        for (double hz = IdleHz; hz <= 2 * HighHz; hz += 5) l = std::max(l, ToneLevel(out, a, b, hz));
        return l;
    };
    EXPECT_GT(engineLevel(0.5, 1.0), 0.02f);
    EXPECT_LT(engineLevel(off, off + 0.5), 0.002f);
    EXPECT_GT(ToneLevel(out, off, off + 0.5, MusicHz), 0.05f);
    EXPECT_LT(engineLevel(paused, paused + 0.5), 0.002f);
    EXPECT_GT(ToneLevel(out, paused, paused + 0.5, MusicHz), 0.05f);
    EXPECT_GT(engineLevel(resumed, resumed + 0.5), 0.02f);
}

TEST_F(RideSoundTest, AHeadSmashSoundsThroughTheAudioManagerAtTheCrash) {
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    options.level = "test_wall";
    // Full throttle on the wall level is meant to end in a crash, which the check of the reason
    // confirms before any sound is measured.
    options.pilot = RidePilot::Kind::FullThrottle;
    LevelManager* m = Begin();
    ASSERT_NE(m, nullptr);
    auto* impl = dynamic_cast<AudioManagerImpl*>(AudioManager::instance());
    ASSERT_NE(impl, nullptr);
    double smashAt = -1;
    RideResult r = RideRunner::Finish(m, options, [&] {
        // Takes the first one-shot on the manager's effects source as the smash; another effect
        // played there earlier in the ride would move the mark.
        if (smashAt < 0 && impl->sfxAudioSource->oneShotCount() > 0) smashAt = AudioEngine::capturedSeconds();
    });
    ASSERT_EQ(r.reason, "crash");
    ASSERT_GT(smashAt, 0);
    const auto& out = AudioEngine::captured();
    EXPECT_GT(ToneLevel(out, smashAt - 0.02, smashAt + 0.1, SmashHz), 0.02f);
    EXPECT_LT(ToneLevel(out, 0, smashAt - 0.1, SmashHz), 0.002f);
}

TEST_F(RideSoundTest, WithoutADeviceTheRideIsTheSame) {
    // This first run opens no capture and the second does; the reset between them gives both the
    // same starting point.
    std::optional<RideResult> silent = RideRunner::Run(options, nullptr);
    ASSERT_TRUE(silent);
    Engine::Reset();
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    std::optional<RideResult> heard = RideRunner::Run(options, nullptr);
    ASSERT_TRUE(heard);
    EXPECT_EQ(silent->reason, heard->reason);
    // Distance and time are compared exactly, without a tolerance: sound must not influence the
    // simulation at all.
    EXPECT_EQ(silent->meters, heard->meters);
    EXPECT_EQ(silent->time, heard->time);
    EXPECT_EQ(silent->coins, heard->coins);
    EXPECT_EQ(silent->fixedSteps, heard->fixedSteps);
}

}  // namespace
