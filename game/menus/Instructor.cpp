#include "game/menus/Instructor.h"

#include <algorithm>

#include "engine/core/Transform.h"
#include "game/core/ServerLink.h"
#include "game/localization/Localization.h"
#include "game/menus/ModalPanel.h"

namespace skarvel {

namespace {

Ref<Instructor>& Current() {
    static Ref<Instructor> current;
    return current;
}

// Puts the pivot of `rt` on a screen point, whatever its anchors.
void PlaceAt(RectTransform* rt, const Vector2& screen) {
    RectTransform* parent = rt ? rt->parentRect() : nullptr;
    if (!parent) return;
    const Vector2 local = parent->ScreenToLocal(screen);
    const Rect pr = parent->rect();
    const Vector2 p = rt->pivot(), a0 = rt->anchorMin(), a1 = rt->anchorMax();
    const Vector2 anchor{a0.x + (a1.x - a0.x) * p.x, a0.y + (a1.y - a0.y) * p.y};
    rt->SetAnchoredPosition({local.x - (pr.x + pr.width * anchor.x), local.y - (pr.y + pr.height * anchor.y)});
}

}  // namespace

Instructor* Instructor::instance() { return Current().get(); }

void Instructor::Trigger() {
    if (!ServerLink::Configuration().tutorialEnabled) return;
    if (Instructor* i = instance()) i->StartRoutine(i->Process());
}

void Instructor::Awake() {
    Current() = Ref<Instructor>(this);
    if (!canvas) canvas = Ref<Canvas>(GetComponent<Canvas>());
    if (Canvas* c = canvas.get()) c->SetEnabled(false);
    if (!animator) animator = Ref<Animator>(GetComponent<Animator>());
    // Without an animation nothing reports the end of one: each change happens at once.
    animationExited = !animator;
}

void Instructor::Start() {
    CollectTutorials();
    dialog_ = Ref<ModalPanel>(FindObjectOfType<ModalPanel>(true));
    dialogUp_ = DialogUp();
}

void Instructor::OnDestroy() {
    if (Current().get() == this) Current() = Ref<Instructor>();
}

void Instructor::CollectTutorials() {
    tutorials.clear();
    for (Tutorial* t : FindObjectsOfType<Tutorial>())
        if (t->isActiveAndEnabled()) tutorials.emplace_back(t);
    std::stable_sort(tutorials.begin(), tutorials.end(),
                     [](const Ref<Tutorial>& a, const Ref<Tutorial>& b) { return a->priority > b->priority; });
}

bool Instructor::DialogUp() const {
    const ModalPanel* d = dialog_.get();
    return d && d->visible();
}

// A dialog over the menu hides the hole (it would keep the dialog's buttons from being
// pressed), and a hole over a control that went away (a purchase alert closed without buying)
// would leave nothing to press: both start a pass without the screens having to say so.
void Instructor::Update() {
    bool changed = false;
    if (const bool up = DialogUp(); up != dialogUp_) {
        dialogUp_ = up;
        changed = true;
    }
    if (TutorialStep* s = lastStep.get(); s && !s->controlShown() && s != vanished_.get()) {
        vanished_ = lastStep;
        changed = true;
    }
    if (changed) Trigger();
}

TutorialStep* Instructor::Ask() {
    if (DialogUp()) return nullptr;
    for (const Ref<Tutorial>& t : tutorials)
        if (Tutorial* tutorial = t.get())
            if (TutorialStep* step = tutorial->Next()) return step;
    return nullptr;
}

Routine Instructor::Process() {
    Ref<TutorialStep> next(Ask());
    if (next && next.get() == lastStep.get()) co_return;
    // The latest pass wins: an older one still waiting for an animation gives up.
    const uint64_t pass = ++passes_;

    if (Canvas* c = canvas.get(); c && c->enabled()) {
        if (Animator* a = animator.get()) {
            animationExited = false;
            a->SetTrigger("Exit");
        } else {
            OnAnimationExit();
        }
    }
    while (!animationExited) {
        co_await EndOfFrame{};
        if (pass != passes_) co_return;
    }

    if (!next) {
        if (Canvas* c = canvas.get()) c->SetEnabled(false);
        lastStep = Ref<TutorialStep>();
        co_return;
    }
    if (Canvas* c = canvas.get()) c->SetEnabled(true);
    co_await NextFrame{};
    if (pass != passes_) co_return;

    TutorialStep* step = next.get();
    if (!step) co_return;  // gone with its panel meanwhile
    Place(step);
    lastStep = next;
    if (Animator* a = animator.get()) {
        a->ResetTrigger("Exit");
        a->SetTrigger("Enter");
    }
}

void Instructor::Place(TutorialStep* step) {
    const Vector3 p3 = step->screenPoint();
    const Vector2 p{p3.x, p3.y};
    const float d = step->screenSize();
    RectTransform* self = RectTransform::Of(object());
    const float scale = self ? self->pixelsPerUnit() : 1.0f;
    const float hole = d / scale;
    if (RectTransform* mask = clearMask.get()) {
        mask->SetSizeDelta({hole, hole});
        PlaceAt(mask, p);
    }
    if (RectTransform* arrow = arrowPosition.get()) {
        PlaceAt(arrow, p);
        const Rect screen = self ? self->worldRect() : Rect{};
        const bool left = p.x < screen.x + screen.width * 0.5f;
        arrow->object()->transform().SetLocalScale({left ? -1.0f : 1.0f, 1, 1});
    }
    if (RectTransform* offset = arrowOffset.get()) offset->SetAnchoredPosition({-0.5f * hole, 0});
    PlaceBubble(step, p, hole);
}

// The hint goes below a hole in the upper half and above one in the lower half, kept on screen.
void Instructor::PlaceBubble(TutorialStep* step, const Vector2& p, float hole) {
    RectTransform* box = bubble.get();
    RectTransform* self = RectTransform::Of(object());
    if (!box || !self) return;
    const bool show = !step->text.empty();
    if (box->object()->activeSelf() != show) box->object()->SetActive(show);
    if (!show) return;
    if (Text* t = bubbleText.get()) t->SetText(Localization::GetText(step->text));

    const float scale = self->pixelsPerUnit();
    const Rect screen = self->worldRect();
    const Vector2 size = box->rect().size() * scale;
    const bool below = p.y > screen.y + screen.height * 0.5f;
    const float dy = (0.5f * hole + bubbleGap) * scale + 0.5f * size.y;
    Vector2 at{p.x, below ? p.y - dy : p.y + dy};
    const float margin = 20 * scale;
    at.x = std::clamp(at.x, screen.x + margin + 0.5f * size.x, screen.max().x - margin - 0.5f * size.x);
    at.y = std::clamp(at.y, screen.y + margin + 0.5f * size.y, screen.max().y - margin - 0.5f * size.y);
    // Measured from the centre, whatever pivot the box has.
    const Vector2 pivotShift{(box->pivot().x - 0.5f) * size.x, (box->pivot().y - 0.5f) * size.y};
    PlaceAt(box, at + pivotShift);
}

void Instructor::OnAnimationExit() {
    animationExited = true;
    if (Canvas* c = canvas.get()) c->SetEnabled(false);
}

RaycastResult InstructorRaycaster::Raycast(const Vector2& point) const {
    // Nothing is shown: the overlay takes no touches.
    if (const Canvas* c = canvas(); c && !c->enabled()) return {};
    RaycastResult hit = GraphicRaycaster::Raycast(point);
    if (hit.object && hit.object == clearMask.get()) return {};
    return hit;
}

}  // namespace skarvel
