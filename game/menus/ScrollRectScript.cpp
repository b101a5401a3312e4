#include "game/menus/ScrollRectScript.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/platform/Preferences.h"
#include "game/menus/Tutorial.h"
#include "game/menus/VehicleButtonScript.h"

namespace skarvel {

namespace {
void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
}  // namespace

void ScrollRectScript::Awake() {
    if (!scroll) scroll = Ref<ScrollRect>(GetComponent<ScrollRect>());
}

void ScrollRectScript::Start() {
    Layout();
    ScrollTo(Preferences::GetString("last_vehicle"));
    Refresh();
    if (ScrollRect* s = scroll.get())
        scrollListener_ = s->onValueChanged.AddListener([this](Vector2 v) { OnScroll(v); });
    // Purchases and selections change what the buttons and the tag show.
    stateChanged_ = GameManager::OnStateChanged([this] { Refresh(); });
}

void ScrollRectScript::OnDestroy() {
    GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
    if (ScrollRect* s = scroll.get(); s && scrollListener_) s->onValueChanged.RemoveListener(scrollListener_);
    scrollListener_ = 0;
}

float ScrollRectScript::ViewWidth() const {
    ScrollRect* s = scroll.get();
    if (!s) return 0.0f;
    RectTransform* view = s->viewport.get();
    if (!view) view = s->GetComponent<RectTransform>();
    return view ? view->rect().width : 0.0f;
}

void ScrollRectScript::Layout() {
    ScrollRect* s = scroll.get();
    RectTransform* content = s ? s->content.get() : nullptr;
    if (!content) return;
    const int keep = laidOut_ && !positions.empty() ? nearest(scrollPosition()) : -1;
    const float w = ViewWidth();
    RectTransform* view = s->viewport.get() ? s->viewport.get() : s->GetComponent<RectTransform>();
    const float h = view ? view->rect().height : content->rect().height;

    items.clear();
    positions.clear();
    for (Transform* child : content->transform().children())
        if (auto* rt = RectTransform::Of(child->object())) items.emplace_back(rt);
    if (inverseOrder) std::reverse(items.begin(), items.end());

    float centre = w / 2.0f, previousHalf = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        RectTransform* rt = items[i].get();
        if (auto* button = rt->GetComponent<VehicleButtonScript>()) button->FitPreview();
        const float width = rt->rect().width;
        if (i > 0) centre += previousHalf + width / 2.0f + gap;
        previousHalf = width / 2.0f;
        // Measured from the content's left edge; the vertical placement stays as authored.
        rt->SetAnchorMin({0.0f, rt->anchorMin().y});
        rt->SetAnchorMax({0.0f, rt->anchorMax().y});
        rt->SetAnchoredPosition({centre + (rt->pivot().x - 0.5f) * width, rt->anchoredPosition().y});
        positions.push_back(-(centre - w / 2.0f));
    }

    content->SetAnchorMin({0.0f, content->anchorMin().y});
    content->SetAnchorMax({0.0f, content->anchorMax().y});
    content->SetPivot({0.0f, content->pivot().y});
    content->SetSizeWithCurrentAnchors(0, items.empty() ? w : w / 2.0f + centre);
    content->SetSizeWithCurrentAnchors(1, h);
    laidOut_ = true;
    laidOutWidth_ = w;
    if (keep >= 0 && keep < int(positions.size())) {
        scrolling = false;
        SetScrollPosition(positions[size_t(keep)]);
    }
}

float ScrollRectScript::scrollPosition() const {
    ScrollRect* s = scroll.get();
    RectTransform* content = s ? s->content.get() : nullptr;
    return content ? content->anchoredPosition().x : 0.0f;
}

void ScrollRectScript::SetScrollPosition(float x) {
    ScrollRect* s = scroll.get();
    RectTransform* content = s ? s->content.get() : nullptr;
    if (!content) return;
    content->SetAnchoredPosition({x, content->anchoredPosition().y});
    OnScroll(s->normalizedPosition());
}

int ScrollRectScript::nearest(float x) const {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < positions.size(); ++i) {
        const float d = std::fabs(positions[i] - x);
        if (best < 0 || d < bestDistance) best = int(i), bestDistance = d;
    }
    return best;
}

VehicleButtonScript* ScrollRectScript::GetSelected() const {
    const int i = nearest(scrollPosition());
    if (i < 0) return nullptr;
    RectTransform* rt = items[size_t(i)].get();
    return rt ? rt->GetComponent<VehicleButtonScript>() : nullptr;
}

void ScrollRectScript::ScrollTo(const std::string& identifier) {
    if (!laidOut_) Layout();
    for (size_t i = 0; i < items.size(); ++i) {
        RectTransform* rt = items[i].get();
        auto* button = rt ? rt->GetComponent<VehicleButtonScript>() : nullptr;
        if (button && button->identifier() == identifier) {
            ScrollTo(int(i), false);
            return;
        }
    }
}

void ScrollRectScript::ScrollTo(int index, bool animate) {
    if (!laidOut_) Layout();
    if (index < 0 || index >= int(positions.size())) return;
    if (!animate) {
        scrolling = false;
        SetScrollPosition(positions[size_t(index)]);
        return;
    }
    startTime = Time::time();
    startPosition = scrollPosition();
    targetPosition = positions[size_t(index)];
    scrolling = true;
    if (ScrollRect* s = scroll.get()) s->StopMovement();
}

void ScrollRectScript::Update() {
    // A new screen size (a resized window, another aspect) moves the middle of the view.
    if (laidOut_ && std::fabs(ViewWidth() - laidOutWidth_) > 0.5f) Layout();
    if (!scrolling) return;
    const float t = scrollDuration > 0.0f ? (Time::time() - startTime) / scrollDuration : 1.0f;
    if (t >= 1.0f) {
        scrolling = false;
        SetScrollPosition(targetPosition);
        return;
    }
    SetScrollPosition(startPosition + (targetPosition - startPosition) * t);
}

void ScrollRectScript::OnBeginDrag(const PointerEventData&) { scrolling = false; }

void ScrollRectScript::OnEndDrag(const PointerEventData&) {
    ScrollRect* s = scroll.get();
    const float velocity = s ? s->velocity().x : 0.0f;
    const int target = nearest(scrollPosition() + velocity * 0.5f);
    if (target >= 0) ScrollTo(target, true);
}

void ScrollRectScript::OnScroll(const Vector2&) { Refresh(); }

std::optional<Price> ScrollRectScript::PriceOf(const VehicleButtonScript* button) {
    CarScript* car = button ? button->vehicle.get() : nullptr;
    if (!car || GameManager::IsVehicleUnlocked(car->identifier)) return std::nullopt;
    return Price(car->priceGems, 0, car->price, std::nullopt);
}

void ScrollRectScript::Refresh() {
    VehicleButtonScript* selected = GetSelected();
    Show(selectButton.get(), selected && !selected->comingSoon());
    if (PriceTag* tag = priceTag.get()) tag->SetPrice(PriceOf(selected));
    Tutorial::Trigger();
}

bool ScrollRectScript::OnKeyDown() {
    if (scrolling) return false;
    const int p = nearest(scrollPosition());
    if (Input::GetKeyDown(KeyCode::RightArrow)) {
        if (p >= 0 && p + 1 < int(positions.size())) ScrollTo(p + 1, true);
        return true;
    }
    if (Input::GetKeyDown(KeyCode::LeftArrow)) {
        if (p > 0) ScrollTo(p - 1, true);
        return true;
    }
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::JoystickButton0)) {
        Select();
        return true;
    }
    return false;
}

void ScrollRectScript::Select() {
    if (VehicleButtonScript* button = GetSelected()) button->Select();
}

}  // namespace skarvel
