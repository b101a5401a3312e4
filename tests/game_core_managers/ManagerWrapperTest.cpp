/*
 * Checks how ManagerWrapper hands out one shared instance of a component: made on first request,
 * kept across scene loads, and made again after a template change or a destroy. The instance and
 * template are static to each wrapper type, so the fixture clears them before a test runs.
 */
#include <gtest/gtest.h>

#include "engine/content/Registry.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

struct BaseSound : Component {
    // Being pure virtual, this keeps BaseSound from being created directly, so its wrapper names
    // NullSound as the default.
    virtual int Level() const = 0;
};
struct NullSound : BaseSound {
    int Level() const override { return 0; }
};
struct LoudSound : BaseSound {
    int volume = 5;
    int Level() const override { return volume; }
    template <class V> void Fields(V& v) { v("volume", volume); }
};
struct Counter : Component {
    int awakes = 0;
    void Awake() override { ++awakes; }
};
SKARVEL_COMPONENT(NullSound)
SKARVEL_COMPONENT(LoudSound)
SKARVEL_COMPONENT(Counter)

namespace {

using Sound = ManagerWrapper<BaseSound, NullSound>;
using Counters = ManagerWrapper<Counter>;

struct ManagerWrapperTest : ::testing::Test {
    void SetUp() override {
        Engine::Reset();
        Sound::SetTemplate(nullptr);
        Counters::SetTemplate(nullptr);
    }
};

TEST_F(ManagerWrapperTest, WithoutTemplateMakesOneDefaultInstanceKeptAcrossLoads) {
    EXPECT_FALSE(Sound::HasInstance());
    BaseSound* s = Sound::instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Level(), 0);
    EXPECT_EQ(s->object()->name, "NullSound");
    EXPECT_TRUE(Sound::HasInstance());
    EXPECT_EQ(Sound::instance(), s);
    SceneManager::RegisterScene("Next", [](Scene&) {});
    SceneManager::LoadScene("Next");
    EXPECT_EQ(Sound::instance(), s);
    // Counters names no default type, so Counter itself is created, and Awake runs exactly once.
    EXPECT_EQ(Counters::instance()->awakes, 1);
}

TEST_F(ManagerWrapperTest, TemplateProvidesTheInstanceAndReplacingItRebuilds) {
    Object* tmpl = Object::CreateTemplate("sound");
    // 9 differs from the built-in 5, so the level checked later can only come from the template.
    tmpl->AddComponent<LoudSound>()->volume = 9;
    BaseSound* before = Sound::instance();
    // The Ref turns false once its object is destroyed, whereas the plain pointer must not be used
    // after that.
    Ref<Object> old(before->object());
    Sound::SetTemplate(tmpl);
    EXPECT_FALSE(Sound::HasInstance());
    Engine::Frame(0.02);
    EXPECT_FALSE(old);  // the old instance's object is destroyed
    BaseSound* s = Sound::instance();
    EXPECT_EQ(s->Level(), 9);
    EXPECT_EQ(s->object()->name, "LoudSound");

    // A template without the component gets the default added.
    Object* bare = Object::CreateTemplate("bare");
    Sound::SetTemplate(bare);
    EXPECT_EQ(Sound::instance()->Level(), 0);
}

TEST_F(ManagerWrapperTest, DestroyedInstanceIsMadeAgain) {
    Counter* c = Counters::instance();
    Destroy(c->object());
    Engine::Frame(0.02);
    EXPECT_FALSE(Counters::HasInstance());
    // Comparing with c would prove nothing, since a new object may land at the old address.
    EXPECT_NE(Counters::instance(), nullptr);
}

}  // namespace
}  // namespace skarvel
