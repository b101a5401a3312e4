/*
 * Drives the game's AudioManager through its static calls and checks the result in three places:
 * the stored preferences, the state of the implementation reached by Impl(), and the captured
 * sound. The fixture writes pure tones into the clips before it sets the manager's template, so
 * menu theme, gameplay theme and click can be measured apart in one mix. Tests read the capture
 * clock between runs and use those marks to choose their windows. The last test sets no template
 * and covers the implementation that logs instead of playing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "game/audio/AudioManager.h"
#include "tests/engine_audio/Signal.h"
#include "tests/game_ride/RideFixture.h"

using namespace skarvel;
using namespace skarvel::audiotest;

namespace {

constexpr double MenuHz = 300, GameplayHz = 500, ClickHz = 2000;

// The game's audio manager template with tones for its clips, capturing into memory.
struct AudioManagerTest : ridetest::RideFixture {
    AudioClip theme;
    void SetUp() override {
        RideFixture::SetUp();
        // The tone is written into the loaded clip itself, so whatever else refers to that
        // resource plays the tone too.
        MakeTone(*Resources::Load<AudioClip>("Audio/theme_menu"), MenuHz, 1.0);
        MakeTone(*Resources::Load<AudioClip>("Audio/click"), ClickHz, 0.1);
        MakeTone(theme, GameplayHz, 1.0);
        AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
    }
    void TearDown() override {
        AudioEngine::Close();
        AudioManager::SetTemplate(nullptr);
        RideFixture::TearDown();
    }
    static void Run(double seconds) { Engine::RunFrames(int(std::lround(seconds / 0.02)), 0.02); }
    static double Now() { return AudioEngine::capturedSeconds(); }
    // Null when the current instance is of another type, such as the logging one used without a
    // template.
    static AudioManagerImpl* Impl() { return dynamic_cast<AudioManagerImpl*>(AudioManager::instance()); }
};

TEST_F(AudioManagerTest, TheSwitchesAreStoredOnlyWhenTheyChangeAndComeBackNextRun) {
    ASSERT_NE(Impl(), nullptr);
    EXPECT_TRUE(AudioManager::musicOn());
    EXPECT_TRUE(AudioManager::sfxOn());
    // Both switches are already on, so setting them on again must write no key.
    AudioManager::SetMusicOn(true);
    AudioManager::SetSfxOn(true);
    EXPECT_FALSE(Preferences::HasKey("music_on"));
    EXPECT_FALSE(Preferences::HasKey("sfx_on"));

    AudioManager::SetMusicOn(false);
    AudioManager::SetSfxOn(false);
    // The fallback of 1 is the opposite of the expected 0, so a missing key would fail here too.
    EXPECT_EQ(Preferences::GetInt("music_on", 1), 0);
    EXPECT_TRUE(std::filesystem::exists(Preferences::filePath()));  // saved at once
    for (auto& s : Impl()->musicSources) EXPECT_FALSE(s->enabled());
    AudioManager::SetGameplayClip(&theme);  // a level starting with the music off
    EXPECT_FALSE(Impl()->gameplaySource->isPlaying());
    float db = 0;
    // Effects are switched off through the mixer's exposed parameter at -80 dB, while music is
    // switched off by disabling its sources.
    ASSERT_TRUE(Impl()->audioMixer->GetFloat("sfxVolume", db));
    EXPECT_FLOAT_EQ(db, -80.0f);

    // Reading the preferences again and then setting the template anew plays the part of a
    // restart, so the switches below have to come from what was saved.
    Preferences::Reload();
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));  // a new run
    EXPECT_FALSE(AudioManager::musicOn());
    EXPECT_FALSE(AudioManager::sfxOn());
    for (auto& s : Impl()->musicSources) EXPECT_FALSE(s->enabled());
    // Music and interface sounds ignore the listener's pause; the music also its volume.
    EXPECT_TRUE(Impl()->sfxAudioSource->ignoreListenerPause);
    EXPECT_TRUE(Impl()->gameplaySource->ignoreListenerVolume);
}

TEST_F(AudioManagerTest, EffectsOffSilencesEffectsButNotMusic) {
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    AudioManager::SetGameplayClip(&theme);
    AudioManager::SetMusicMode(MusicMode::Gameplay);
    EXPECT_EQ(AudioManager::gameplayClip(), &theme);
    // Longer than the half-second music transition, so the theme has reached its full level before
    // anything is measured.
    Run(0.6);
    AudioManager::SetSfxOn(false);
    const double off = Now();
    AudioManager::PlayClick();
    Run(0.2);
    AudioManager::SetSfxOn(true);
    const double on = Now();
    // The same clip as the silenced click, now with effects on: hearing it shows that the earlier
    // silence came from the switch and not from the clip.
    AudioManager::PlaySfxClip(Impl()->clickClip.get(), 1.0f);
    Run(0.2);
    const auto& out = AudioEngine::captured();
    EXPECT_LT(ToneLevel(out, off, off + 0.1, ClickHz), 0.001f);
    EXPECT_GT(ToneLevel(out, off, off + 0.1, GameplayHz), 0.05f);
    EXPECT_GT(ToneLevel(out, on, on + 0.1, ClickHz), 0.05f);
    EXPECT_EQ(Impl()->sfxAudioSource->oneShotCount(), 2);  // the silenced click still "played"
}

TEST_F(AudioManagerTest, MusicModesBlendOverTheTransitionAndMuteSilencesEverything) {
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    AudioManager::SetGameplayClip(&theme);
    AudioManager::SetMusicMode(MusicMode::Menu);
    Run(0.6);
    const double t0 = Now();
    AudioManager::SetMusicMode(MusicMode::Gameplay);
    Run(1.0);
    const double t1 = Now();
    AudioManager::SetMute(true);
    Run(0.8);
    const double t2 = Now();
    AudioManager::SetMute(false);
    Run(0.8);
    const auto& out = AudioEngine::captured();

    EXPECT_GT(ToneLevel(out, t0 - 0.3, t0, MenuHz), 0.1f);
    EXPECT_LT(ToneLevel(out, t0 - 0.3, t0, GameplayHz), 0.001f);
    // During the half second both move, step by step; after it only the gameplay theme is left.
    float menuBefore = 1, gameBefore = 0;
    // Four windows of 40 ms start 0.06, 0.16, 0.26 and 0.36 s after the switch, all inside the
    // half second. They are compared with the window before them, so a jump straight to the end
    // level would fail.
    for (double at = t0 + 0.06; at < t0 + 0.45; at += 0.1) {
        const float menu = ToneLevel(out, at, at + 0.04, MenuHz), game = ToneLevel(out, at, at + 0.04, GameplayHz);
        EXPECT_LT(menu, menuBefore) << at - t0;
        EXPECT_GT(game, gameBefore) << at - t0;
        menuBefore = menu, gameBefore = game;
    }
    EXPECT_LT(ToneLevel(out, t0 + 0.6, t1, MenuHz), 0.001f);
    const float gameplay = ToneLevel(out, t0 + 0.6, t1, GameplayHz);
    EXPECT_GT(gameplay, 0.1f);
    // Muting fades over the same half second, so silence is expected from 0.55 s after the call
    // and not from the call itself.
    EXPECT_LT(Rms(out, t1 + 0.55, t2), 0.001f);  // muted once the transition is over
    // Unmuting has to bring back the level from before the mute, not merely some sound.
    EXPECT_NEAR(ToneLevel(out, t2 + 0.55, t2 + 0.8, GameplayHz), gameplay, 0.01f);

    // The app in the background stops all sound.
    Application::SetPaused(true);
    EXPECT_TRUE(AudioEngine::paused());
    Application::SetPaused(false);
    EXPECT_FALSE(AudioEngine::paused());
}

TEST_F(AudioManagerTest, SettingsToggleEventsDuringSetUpAreIgnored) {
    AudioManager::SetMusicOn(false);
    auto* settings = Object::Create("settings")->AddComponent<AudioSettingsScript>();
    // Both flags start as the opposite of what is expected, so the checks below fail if the
    // settings script never sets the toggles.
    bool musicChecked = false, sfxChecked = true;
    // A toggle fires its change event when it is set, as real toggles do.
    settings->setMusicChecked = [&](bool c) { musicChecked = c, settings->ToggleMusic(c); };
    settings->setSfxChecked = [&](bool c) { sfxChecked = c, settings->ToggleSfx(c); };
    const int64_t clicks = Impl()->sfxAudioSource->oneShotCount();
    // The script sets its toggles during this frame, which fires both handlers. They must neither
    // change a switch nor play a click.
    Engine::RunFrames(1, 0.02);
    EXPECT_FALSE(settings->disabled());
    EXPECT_TRUE(musicChecked);   // checked means off
    EXPECT_FALSE(sfxChecked);
    EXPECT_FALSE(AudioManager::musicOn());
    EXPECT_EQ(Impl()->sfxAudioSource->oneShotCount(), clicks);
    // Checked means off, so unchecking turns the music on.
    settings->ToggleMusic(false);
    EXPECT_TRUE(AudioManager::musicOn());
    settings->ToggleSfx(true);
    EXPECT_FALSE(AudioManager::sfxOn());
    // Two real toggles make two clicks; the second is counted although it has just turned the
    // effects off.
    EXPECT_EQ(Impl()->sfxAudioSource->oneShotCount(), clicks + 2);
}

TEST(NullAudioManagerTest, WithoutATemplateCallsOnlyLog) {
    Engine::Reset();
    AudioManager::SetTemplate(nullptr);
    AudioClip coin;
    coin.name = "coin";
    Log::Capture log;
    AudioManager::PlaySfxClip(&coin, 0.5f);
    AudioManager::PlayClick();
    AudioManager::SetMute(true);
    AudioManager::SetMusicMode(MusicMode::Gameplay);
    EXPECT_TRUE(log.Contains("Play: coin"));
    EXPECT_TRUE(log.Contains("PlayClick"));
    // Mute and music mode are still remembered without a template, so callers can read back what
    // they set.
    EXPECT_TRUE(AudioManager::mute());
    EXPECT_EQ(AudioManager::musicMode(), MusicMode::Gameplay);
    EXPECT_NE(dynamic_cast<NullAudioManagerImpl*>(AudioManager::instance()), nullptr);
    Engine::Reset();
}

}  // namespace
