/*
 * Builds a pause screen from JSON, instantiates it twice and taps the first copy, to show that
 * authored onClick and onValueChanged calls reach the controller of the copy that was tapped.
 * PauseScreen records what its methods were called with, and the test reads those fields after
 * each tap. Listeners added in code are then checked for their order after the authored calls and
 * for removal while the event is being raised.
 */
#include "UiFixture.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"

namespace skarvel {

// A screen controller with methods a button may name in content.
struct PauseScreen : Component {
    int resumes = 0;
    std::string lastLevel;
    bool sound = true;
    void Resume() { ++resumes; }
    void OpenLevel(const std::string& id) { lastLevel = id; }
    void SetSound(bool on) { sound = on; }
};
SKARVEL_COMPONENT(PauseScreen)
SKARVEL_UI_METHOD(PauseScreen, Resume)
SKARVEL_UI_METHOD(PauseScreen, OpenLevel)
SKARVEL_UI_METHOD(PauseScreen, SetSound)

namespace {

using Authoring = UiFixture;

const char* kPanel = R"({
  "name": "pause",
  "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                 {"type": "PauseScreen"}],
  "children": [
    {"name": "resume", "components": [
      {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
       "anchoredPosition": [100, -100], "sizeDelta": [300, 120]},
      {"type": "Graphic", "color": [1, 0, 0, 1]},
      {"type": "Button", "onClick": {"calls": [{"target": "#pause", "method": "Resume"},
                                               {"target": "#pause", "method": "OpenLevel", "argument": "forest01"}]}}]},
    {"name": "sound", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [200, 100]},
      {"type": "Graphic"},
      {"type": "Toggle", "isOn": true, "onValueChanged": {"calls": [{"target": "#pause", "method": "SetSound"}]}}]}
  ]
})";

TEST_F(Authoring, ContentBuiltScreenCallsNamedMethodsOnItsOwnCopy) {
    Json j = Json::parse(kPanel);
    j["id"] = "pause";
    // This is the template. The test taps only an instance of it, and its "#pause" targets must be
    // redirected to each instance.
    Object* tmpl = BuildFromJson(j, nullptr, true, "pause");
    ASSERT_NE(tmpl, nullptr);
    Object* a = Instantiate(tmpl, &canvas->transform());
    Object* b = Instantiate(tmpl, &canvas->transform());
    // Both copies occupy the same place, so the second is switched off to leave the taps to the
    // first. It must still show no resumes afterwards.
    b->SetActive(false);
    Frame();

    // Anchor and pivot are both the top left corner of a canvas 1080 high: the top edge is 1080 -
    // 100 = 980 and the bottom 980 - 120 = 860.
    ExpectRect(a->transform().Find("resume")->object()->GetComponent<RectTransform>()->worldRect(),
               {100, 860, 300, 120}, "authored box");
    Tap({250, 920});
    auto* screen = a->GetComponent<PauseScreen>();
    EXPECT_EQ(screen->resumes, 1);
    EXPECT_EQ(screen->lastLevel, "forest01");
    EXPECT_EQ(b->GetComponent<PauseScreen>()->resumes, 0) << "references inside the template point at the copy";

    // A toggle's own value goes to a call without an argument.
    Tap({960, 540});
    // The toggle starts on, so the first tap sends false and the second true.
    EXPECT_FALSE(screen->sound);
    Tap({960, 540});
    EXPECT_TRUE(screen->sound);

    // Code listeners run after the authored calls.
    std::vector<int> order;
    auto* button = a->transform().Find("resume")->object()->GetComponent<Button>();
    int id = button->onClick.AddListener([&] { order.push_back(screen->resumes); });
    // Removes the first listener while onClick is still calling its listeners. On the next tap it
    // asks to remove the same id again, which must do no harm.
    button->onClick.AddListener([&] { button->onClick.RemoveListener(id); });
    Tap({250, 920});
    Tap({250, 920});
    // The first of these taps raises resumes from 1 to 2 before the listener reads it; a listener
    // run ahead of the authored calls would have stored 1. The second tap adds nothing, because
    // the listener is gone.
    EXPECT_EQ(order, (std::vector<int>{2}));
    // The one left is the removing listener; the two authored calls are not counted.
    EXPECT_EQ(button->onClick.listenerCount(), 1u);
}

}  // namespace
}  // namespace skarvel
