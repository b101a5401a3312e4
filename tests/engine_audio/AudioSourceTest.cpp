/*
 * Checks the playing, paused and one-shot state that a source keeps by itself; the tests open
 * neither a capture nor a device, so nothing here depends on sound.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"

using namespace skarvel;

namespace {

struct AudioSourceTest : ::testing::Test {
    AudioClip clip;
    void SetUp() override {
        Engine::Reset();
        clip.name = "engine";
    }
};

TEST_F(AudioSourceTest, ListenerPauseHoldsOnlySourcesThatObeyItAndAResetLiftsIt) {
    auto* effect = Object::Create("effect")->AddComponent<AudioSource>();
    auto* music = Object::Create("music")->AddComponent<AudioSource>();
    music->ignoreListenerPause = true;
    for (AudioSource* s : {effect, music}) {
        s->clip = Ref<AudioClip>(&clip);
        s->Play();
    }
    AudioListener::SetPause(true);
    EXPECT_TRUE(effect->isPlaying());  // still started, only held
    EXPECT_FALSE(effect->audible());
    EXPECT_TRUE(music->audible());
    // The listener's pause is static state, so without the reset it would hold sources in later
    // tests.
    Engine::Reset();
    EXPECT_FALSE(AudioListener::pause());
}

TEST_F(AudioSourceTest, PlayNeedsAClipPauseResumesAndOneShotsAreCounted) {
    auto* s = Object::Create("sfx")->AddComponent<AudioSource>();
    s->Play();
    EXPECT_FALSE(s->isPlaying());
    s->clip = Ref<AudioClip>(&clip);
    s->Play();
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(s->isPaused());
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    s->PlayOneShot(&clip, 0.7f);
    // A null clip neither raises the count nor replaces the last one-shot, as the next three
    // checks show.
    s->PlayOneShot(nullptr);
    EXPECT_EQ(s->oneShotCount(), 1);
    EXPECT_EQ(s->lastOneShot().clip.get(), &clip);
    EXPECT_FLOAT_EQ(s->lastOneShot().volumeScale, 0.7f);
    // Deactivating the object stops its source.
    s->object()->SetActive(false);
    EXPECT_FALSE(s->isPlaying());
}

}  // namespace
