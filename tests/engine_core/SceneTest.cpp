/*
 * Checks how scenes are loaded, stacked and unloaded, and what happens to the objects in them.
 * SetUp resets the engine and registers builders for A and B, which create one object each with a
 * Probe. The tests then load by name and look the objects up again. Probes report back through
 * destroyedCount, a counter shared by all of them, so it has to be zeroed before each test.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

using namespace skarvel;

namespace {

int destroyedCount = 0;
struct Probe : Component {
    int value = 0;
    int awakeValue = -1;
    void Awake() override { awakeValue = value; }
    void OnDestroy() override { ++destroyedCount; }
};

struct SceneTest : ::testing::Test {
    void SetUp() override {
        Engine::Reset();
        // Zeroed after the reset, so a probe destroyed by the reset itself cannot count towards
        // the next test.
        destroyedCount = 0;
        SceneManager::RegisterScene("A", [](Scene&) { Object::Create("a")->AddComponent<Probe>()->value = 7; });
        SceneManager::RegisterScene("B", [](Scene&) { Object::Create("b")->AddComponent<Probe>(); });
    }
};

TEST_F(SceneTest, SingleLoadReplacesScenesAdditiveAddsThemAndKeptObjectsSurvive) {
    Scene* a = SceneManager::LoadScene("A");
    ASSERT_NE(a, nullptr);
    // Builders set fields before Awake runs.
    EXPECT_EQ(Object::Find("a")->GetComponent<Probe>()->awakeValue, 7);
    auto* keeper = Object::Create("keeper");
    auto* kid = Object::Create("kid", &keeper->transform());
    DontDestroyOnLoad(kid);  // keeps its root
    SceneManager::LoadScene("B", LoadSceneMode::Additive);
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetActiveScene(), a);
    EXPECT_NE(Object::Find("a"), nullptr);
    EXPECT_NE(Object::Find("b"), nullptr);

    SceneManager::LoadScene("B");
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    // One probe from A and one from the first B; the new B's probe is alive, and keeper and kid
    // carry none.
    EXPECT_EQ(destroyedCount, 2);
    EXPECT_EQ(Object::Find("a"), nullptr);
    EXPECT_NE(Object::Find("b"), nullptr);
    EXPECT_NE(Object::Find("keeper/kid"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "B");
    EXPECT_EQ(keeper->scene(), SceneManager::dontDestroyOnLoadScene());
}

TEST_F(SceneTest, AsyncLoadReportsProgressThenCompletes) {
    AsyncOperation op = SceneManager::LoadSceneAsync("A");
    EXPECT_FLOAT_EQ(op.progress(), 0);
    // The load takes two frames: progress is 0 when requested, strictly between 0 and 1 after the
    // first, and 1 after the second.
    Engine::Frame(0.02);
    EXPECT_FALSE(op.isDone());
    EXPECT_GT(op.progress(), 0);
    EXPECT_LT(op.progress(), 1);
    Engine::Frame(0.02);
    EXPECT_TRUE(op.isDone());
    EXPECT_FLOAT_EQ(op.progress(), 1);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "A");
    EXPECT_NEAR(Time::timeSinceLevelLoad(), 0, 1e-6);

    AsyncOperation un = SceneManager::UnloadSceneAsync("A");
    Engine::Frame(0.02);
    EXPECT_TRUE(un.isDone());
    EXPECT_EQ(Object::Find("a"), nullptr);
    EXPECT_NE(SceneManager::GetActiveScene(), nullptr);
}

TEST_F(SceneTest, LoadingFromAnUpdateOfTheOldSceneIsSafe) {
    struct Loader : Component {
        void Update() override {
            SceneManager::LoadScene("B");
            name();  // this object is gone from the scene but still readable this frame
        }
    };
    SceneManager::RegisterScene("C", [](Scene&) { Object::Create("c")->AddComponent<Loader>(); });
    SceneManager::LoadScene("C");
    Engine::Frame(0.02);
    EXPECT_EQ(Object::Find("c"), nullptr);
    EXPECT_NE(Object::Find("b"), nullptr);
    // A further frame runs without the old Loader, to show that nothing still refers to it.
    Engine::Frame(0.02);
}

}  // namespace
