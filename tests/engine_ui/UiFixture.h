#pragma once
// Headless UI scenes built in code: a 1920x1080 screen, one canvas scaled from 1920x1080 by
// width, an event system, and helpers to add boxes and press the mouse.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

class UiFixture : public ::testing::Test {
public:
    void SetUp() override {
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        canvas = MakeCanvas("Canvas", 0);
        events = Object::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override { Screen::SetSize(1280, 720); }

    Object* MakeCanvas(const std::string& name, int order) {
        Object* o = Object::Create(name);
        o->AddComponent<Canvas>()->sortingOrder = order;
        o->AddComponent<CanvasScaler>();
        o->AddComponent<GraphicRaycaster>();
        return o;
    }
    // A box under `parent`: anchors, pivot, anchored position and size delta in canvas units.
    static RectTransform* Box(Object* parent, const std::string& name, Vector2 amin, Vector2 amax, Vector2 pivot,
                              Vector2 pos, Vector2 size) {
        Object* o = Object::Create(name, &parent->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors(amin, amax);
        rt->SetPivot(pivot);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt;
    }
    // A centred box with a raycast-target graphic, `centre` in canvas units from the canvas centre.
    static Graphic* Panel(Object* parent, const std::string& name, Vector2 centre, Vector2 size) {
        auto* rt = Box(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, centre, size);
        return rt->object()->AddComponent<Graphic>();
    }
    static void Frame() { Engine::Frame(1.0 / 60.0); }
    static void Press(Vector2 p) {
        Input::InjectMouseButton(0, true, p);
        Frame();
    }
    static void MoveTo(Vector2 p) {
        Input::InjectMouseMove(p);
        Frame();
    }
    static void Release(Vector2 p) {
        Input::InjectMouseButton(0, false, p);
        Frame();
    }
    static void Tap(Vector2 p) {
        Press(p);
        Release(p);
    }
    static void Key(KeyCode k) {
        Input::InjectKey(k, true);
        Frame();
        Input::InjectKey(k, false);
        Frame();
    }

    Object* canvas = nullptr;
    EventSystem* events = nullptr;
};

inline void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
    constexpr float eps = 0.02f;
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.width, want.width, eps) << what;
    EXPECT_NEAR(got.height, want.height, eps) << what;
}

}  // namespace skarvel
