/*
 * Runs audio sources against a backend that mixes into memory, then measures pitch, loudness and
 * the level of single tones in what was captured. The fixture opens the capture on a reset engine,
 * and Run advances game and capture together, so a window in seconds picks out the phase of a test
 * that produced it. Sounds that must be told apart in one mix get different frequencies. Two tests
 * at the end use no capture: one follows a source's state without a device, the other works
 * through the mixer's decibel arithmetic.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "tests/engine_audio/Signal.h"

using namespace skarvel;
using namespace skarvel::audiotest;

namespace {

// A fresh engine capturing into memory at 48 kHz; frames of 20 ms.
struct CaptureTest : ::testing::Test {
    AudioClip tone;  // 440 Hz, 1 s
    void SetUp() override {
        Engine::Reset();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test measures an
        // empty capture; TearDown still runs.
        ASSERT_TRUE(AudioEngine::StartCapture(Rate));
        MakeTone(tone, 440, 1.0);
    }
    void TearDown() override {
        AudioEngine::Close();
        Engine::Reset();
    }
    // Rounds to whole frames, as a quotient just under a whole number would lose a frame to a
    // plain cast. 0.5 s gives 25 frames.
    static void Run(double seconds) { Engine::RunFrames(int(std::lround(seconds / 0.02)), 0.02); }
    // Leaves the source stopped, so a test can change its clip or flags before Play. Looping is
    // the default because most stretches added together run past the 1 s tone.
    AudioSource* Source(const char* name, bool loop = true) {
        auto* s = Object::Create(name)->AddComponent<AudioSource>();
        s->clip = Ref<AudioClip>(&tone);
        s->loop = loop;
        return s;
    }
};

TEST_F(CaptureTest, PitchAndVolumeShapeTheCapturedTone) {
    AudioSource* s = Source("tone");
    s->Play();
    Run(0.5);
    // Pitch is a playback rate: at 2 the clip is read twice as fast and its 440 Hz comes out at
    // 880 Hz.
    s->pitch = 2.0f;
    Run(0.5);
    s->pitch = 1.0f;
    s->volume = 0.25f;
    Run(0.5);
    const auto& out = AudioEngine::captured();
    // Two samples per frame for the two channels: 1.5 s at 48 kHz is 72000 frames, or 144000
    // samples.
    ASSERT_EQ(out.size(), size_t(1.5 * Rate) * 2);
    EXPECT_NEAR(Dominant(out, 0.1, 0.5, 200, 1200), 440, 10);
    EXPECT_NEAR(Dominant(out, 0.6, 1.0, 200, 1200), 880, 10);
    // Both windows start 0.1 s after their stretch begins, clear of the change itself. Comparing
    // them as a ratio keeps the check independent of the tone's own loudness.
    const float full = Rms(out, 0.1, 0.5), quarter = Rms(out, 1.1, 1.5);
    EXPECT_GT(full, 0.1f);
    EXPECT_NEAR(quarter / full, 0.25f, 0.03f);
}

// Five stretches of 0.4 s follow one another: both sources playing, listener paused, muted, output
// paused, both playing again. The windows measured at the end start 0.05 s into their stretch.
TEST_F(CaptureTest, ListenerPauseHoldsObeyingSourcesAndMuteAndDevicePauseSilenceAll) {
    AudioSource* effect = Source("effect");
    AudioSource* music = Source("music");
    music->ignoreListenerPause = true;
    AudioClip high;
    MakeTone(high, 660, 1.0);
    music->clip = Ref<AudioClip>(&high);
    effect->Play();
    music->Play();
    Run(0.4);
    AudioListener::SetPause(true);
    const float heldAt = effect->time();
    Run(0.4);
    EXPECT_FLOAT_EQ(effect->time(), heldAt);
    AudioListener::SetPause(false);
    AudioEngine::SetMuted(true);
    Run(0.4);
    AudioEngine::SetMuted(false);
    // The capture keeps growing with silence while the output is paused. The windows from 1.25 s
    // on count on that; without it they would land on later sound.
    AudioEngine::SetPaused(true);
    const float musicAt = music->time();
    Run(0.4);
    EXPECT_FLOAT_EQ(music->time(), musicAt);  // nothing runs while the output is paused
    AudioEngine::SetPaused(false);
    Run(0.4);

    const auto& out = AudioEngine::captured();
    EXPECT_GT(ToneLevel(out, 0.05, 0.4, 440), 0.1f);
    EXPECT_LT(ToneLevel(out, 0.45, 0.8, 440), 0.002f);  // effect held by the listener pause
    EXPECT_GT(ToneLevel(out, 0.45, 0.8, 660), 0.1f);    // music plays through it
    EXPECT_LT(Rms(out, 0.85, 1.2), 0.001f);         // muted
    EXPECT_LT(Rms(out, 1.25, 1.6), 0.001f);         // output paused
    EXPECT_GT(ToneLevel(out, 1.65, 2.0, 440), 0.1f);    // and both back
    EXPECT_GT(ToneLevel(out, 1.65, 2.0, 660), 0.1f);
}

TEST_F(CaptureTest, OneShotsOverlapAndEndAndAClipThatIsNotLoopedStops) {
    AudioClip blip;  // 0.1 s at 1 kHz
    MakeTone(blip, 1000, 0.1);
    AudioSource* sfx = Source("sfx", false);
    sfx->PlayOneShot(&blip, 1.0f);
    sfx->PlayOneShot(&blip, 0.5f);
    EXPECT_EQ(sfx->activeOneShots(), 2u);
    Run(0.3);
    EXPECT_EQ(sfx->activeOneShots(), 0u);
    sfx->Play();
    // 0.6 s into a 1 s clip the source still plays; the next 0.6 s carries it past the end, which
    // falls at 1.3 s of capture time after the 0.3 s spent on the one-shots.
    Run(0.6);
    EXPECT_TRUE(sfx->isPlaying());
    EXPECT_NEAR(sfx->time(), 0.6, 0.03);
    Run(0.6);
    EXPECT_FALSE(sfx->isPlaying());

    const auto& out = AudioEngine::captured();
    // Two overlapping plays add up: 1.5 times one play's level.
    const float both = ToneLevel(out, 0.0, 0.09, 1000);
    EXPECT_GT(both, 0.2f);
    EXPECT_LT(Rms(out, 0.15, 0.3), 0.001f);
    EXPECT_GT(ToneLevel(out, 0.35, 1.2, 440), 0.1f);
    EXPECT_LT(Rms(out, 1.35, 1.5), 0.001f);
}

TEST_F(CaptureTest, MixerGroupsScaleTheirSourcesAndAClipThatCannotBeReadIsSilent) {
    AudioMixer mixer;
    mixer.groups["Master"] = {"", 0.0f};
    // A group names its parent and has its own level in decibels; levels add along the chain, so
    // Sfx comes to -6 + 0 = -6 dB.
    mixer.groups["Sfx"] = {"Master", -6.0f};
    AudioClip high;
    MakeTone(high, 660, 1.0);
    AudioSource* straight = Source("straight");
    AudioSource* grouped = Source("grouped");
    grouped->clip = Ref<AudioClip>(&high);
    grouped->mixer = Ref<AudioMixer>(&mixer);
    grouped->output = "Sfx";
    straight->Play();
    grouped->Play();
    Run(0.4);
    // Changed while the sources play: the grouped one must follow its parent, and the one without
    // a mixer must not.
    mixer.groups["Master"].volume = -80.0f;
    Run(0.4);
    // With this source stopped and the grouped one turned down to silence, the last 0.2 s holds
    // nothing but what the unreadable clip gives.
    straight->Stop();

    AudioClip broken;
    broken.file = "Audio/no_such_clip.wav";
    AudioSource* b = Source("broken", false);
    b->clip = Ref<AudioClip>(&broken);
    // Opened before the first Play, so that the first warning is counted as well as a possible
    // second.
    Log::Capture log;
    b->Play();
    Run(0.1);
    b->Play();
    Run(0.1);

    const auto& out = AudioEngine::captured();
    // -6 dB is half the amplitude of the same level straight to the master.
    EXPECT_NEAR(ToneLevel(out, 0.05, 0.4, 660) / ToneLevel(out, 0.05, 0.4, 440), 0.5f, 0.02f);
    EXPECT_GT(ToneLevel(out, 0.45, 0.8, 440), 0.1f);
    EXPECT_LT(ToneLevel(out, 0.45, 0.8, 660), 0.001f);  // -80 dB on the parent is silence
    EXPECT_LT(Rms(out, 0.85, 1.0), 0.001f);
    int warnings = 0;
    for (const auto& line : log.lines()) warnings += line.text.find("no_such_clip") != std::string::npos;
    EXPECT_EQ(warnings, 1);  // once, however often it is played
    EXPECT_FALSE(broken.loaded());
}

TEST_F(CaptureTest, SourcesOutliveTheirBackendAndSoundAgainOnTheNextOne) {
    AudioSource* s = Source("tone");
    AudioClip blip;
    MakeTone(blip, 1000, 0.5);
    s->Play();
    s->PlayOneShot(&blip);
    Run(0.2);
    AudioEngine::Close();  // as when the device goes away: every backend id is dead now
    Run(0.2);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.4, 1e-3);
    // Capture time starts again from zero here. The 0.5 s one-shot has used 0.2 s before the close
    // and 0.2 s without a backend, so 0.1 s is left and 1 kHz must be gone by 0.12 s.
    ASSERT_TRUE(AudioEngine::StartCapture(Rate));
    Run(0.2);
    const auto& out = AudioEngine::captured();
    EXPECT_GT(ToneLevel(out, 0.0, 0.1, 440), 0.1f);  // picked up where it was
    EXPECT_GT(ToneLevel(out, 0.0, 0.1, 1000), 0.1f);  // the one-shot's last 0.1 s
    EXPECT_LT(ToneLevel(out, 0.12, 0.2, 1000), 0.002f);
}

TEST(AudioDeviceTest, NoDeviceUnderTheDummyDriverAndSourcesKeepTheirState) {
    // SDL reads its driver choice from the environment, so this has to precede OpenDevice. The
    // variable stays set for the rest of the process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Engine::Reset();
    EXPECT_FALSE(AudioEngine::OpenDevice());
    EXPECT_FALSE(AudioEngine::deviceOpen());
    AudioClip clip;
    clip.length = 0.5f;  // from the record: nothing is decoded without a backend
    auto* s = Object::Create("s")->AddComponent<AudioSource>();
    s->clip = Ref<AudioClip>(&clip);
    s->Play();
    Engine::RunFrames(10, 0.02);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.2, 1e-4);
    // 10 frames made 0.2 s; 20 more make 0.6 s, past the 0.5 s length, so the source ends by the
    // record's length alone.
    Engine::RunFrames(20, 0.02);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(AudioClip::totalMemoryBytes(), 0u);
    Engine::Reset();
}

TEST(AudioMixerTest, GroupsChainSnapshotsBlendInDecibelsAndExposedParametersHold) {
    AudioMixer m;
    m.groups["Master"] = {"", 0.0f};
    m.groups["Music"] = {"Master", -6.0f};
    m.groups["Sfx"] = {"Master", 0.0f};
    m.exposed["sfxVolume"] = "Sfx";
    // Gain is the linear factor for the summed levels: 10^(-6/20) = 0.501. A name that is not a
    // group gives 1.
    EXPECT_NEAR(m.Gain("Music"), 0.501f, 0.001f);
    EXPECT_FLOAT_EQ(m.Gain("nothing"), 1.0f);

    AudioMixerSnapshot quiet;
    quiet.volumes = {{"Music", -46.0f}, {"Sfx", -20.0f}, {"Unknown", 0.0f}};
    m.TransitionTo(quiet, 0.5f);
    // Halfway through the 0.5 s blend: -6 + 0.5 * (-46 + 6) = -26 dB. Blending the linear gains
    // instead would give about -12 dB.
    m.Advance(0.25f);
    EXPECT_NEAR(m.GroupVolume("Music"), -26.0f, 1e-4);
    // The name goes through the exposed table to its group; a name that is not in the table is
    // refused with false.
    EXPECT_TRUE(m.SetFloat("sfxVolume", -80.0f));
    EXPECT_FALSE(m.SetFloat("musicVolume", 0.0f));
    m.Advance(1.0f);
    EXPECT_NEAR(m.GroupVolume("Music"), -46.0f, 1e-4);
    // -80 dB counts as full silence: the plain formula would leave 0.0001, which this comparison
    // would not accept.
    EXPECT_FLOAT_EQ(m.Gain("Sfx"), 0.0f);  // the parameter holds against the snapshot
    float db = 0;
    EXPECT_TRUE(m.GetFloat("sfxVolume", db));
    EXPECT_FLOAT_EQ(db, -80.0f);
    // Lifting the parameter uncovers the level the snapshot reached beneath it, not the one from
    // before the transition.
    m.ClearFloat("sfxVolume");
    EXPECT_NEAR(m.GroupVolume("Sfx"), -20.0f, 1e-4);

    m.groups["Master"].parent = "Music";  // a loop in content ends, it does not hang
    EXPECT_GE(m.Gain("Sfx"), 0.0f);
    AudioMixerSnapshot now;
    now.volumes = {{"Music", 0.0f}};
    // A transition of zero length takes effect at once, without a call to Advance.
    m.TransitionTo(now, 0.0f);
    EXPECT_FLOAT_EQ(m.GroupVolume("Music"), 0.0f);
    m.ResetState();
    EXPECT_FLOAT_EQ(m.GroupVolume("Music"), -6.0f);
}

}  // namespace
