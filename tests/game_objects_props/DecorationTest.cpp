// An animation controller that runs only while seen, and a template holder that takes the size of
// what it holds.
#include "engine/animation/Animator.h"
#include "engine/ui/RectTransform.h"
#include "game/objects/AnimateWhenVisible.h"
#include "game/objects/NestedTemplateScript.h"
#include "tests/game_objects_surfaces/ObjectsFixture.h"

namespace skarvel {
namespace {

class Decoration : public objectstest::ObjectsFixture {};

TEST_F(Decoration, AnAnimatorRunsOnlyWhileItsObjectIsSeen) {
    Camera* cam = CameraAt(0);
    Object* root = Object::Create("flag");
    auto* anim = root->AddComponent<Animator>();
    Object* cloth = Object::Create("cloth", &root->transform());
    // The drawn object is the child while the Animator sits on its parent, so the watcher has to
    // search upwards and judge by its own object's visibility.
    Drawn(cloth, "Sprites/slalom_flag");
    auto* watch = cloth->AddComponent<AnimateWhenVisible>();
    Step(0.04f);
    EXPECT_EQ(watch->anim(), anim) << "found on an ancestor";
    EXPECT_TRUE(anim->enabled());
    // Moving the camera away takes the cloth out of view without touching the object; moving it
    // back has to enable the same Animator again.
    MoveCamera(cam, 100);
    Step(0.04f);
    EXPECT_FALSE(anim->enabled());
    MoveCamera(cam, 0);
    Step(0.04f);
    EXPECT_TRUE(anim->enabled());
}

TEST_F(Decoration, AHolderReplacesItsPreviewsAndTakesTheInstancesSize) {
    Object* tmpl = Object::CreateTemplate("panel");
    tmpl->AddComponent<RectTransform>()->SetSizeDelta({320, 180});
    // Kept inactive until the template is set, so activation finds the holder fully configured.
    Object* holder = Inactive("holder");
    holder->AddComponent<RectTransform>()->SetSizeDelta({10, 10});
    for (int i = 0; i < 3; ++i) Object::Create("preview", &holder->transform());
    auto* nested = holder->AddComponent<NestedTemplateScript>();
    nested->templateObject = Ref<Object>(tmpl);
    holder->SetActive(true);
    // All three previews are gone and one instance remains straight after activation, with no
    // frame in between.
    ASSERT_EQ(holder->transform().children().size(), 1u);
    EXPECT_EQ(holder->transform().children()[0]->object(), nested->instance());
    // The holder gives up its own 10 by 10 for the template's 320 by 180.
    EXPECT_EQ(holder->GetComponent<RectTransform>()->sizeDelta(), Vector2(320, 180));
}

}  // namespace
}  // namespace skarvel
