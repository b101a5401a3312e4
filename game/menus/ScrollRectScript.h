#pragma once
// The garage's vehicle scroller: lays the vehicle buttons out in a row, snaps to the one nearest
// the middle, shows the select button and the price of a locked vehicle, and takes the arrow keys
// and Return.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/EventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "game/core/GameManager.h"
#include "game/core/Price.h"
#include "game/menus/KeyListener.h"
#include "game/menus/PurchaseKit.h"

namespace skarvel {

class VehicleButtonScript;

class ScrollRectScript : public Component, public IKeyListener {
public:
    float gap = 0.0f;
    float scrollDuration = 0.25f;
    bool inverseOrder = false;
    Ref<Object> selectButton;
    Ref<PriceTag> priceTag;
    Ref<ScrollRect> scroll;
    std::vector<Ref<RectTransform>> items;  // the buttons in layout order
    std::vector<float> positions;           // the content position that centres each button
    bool scrolling = false;
    float startTime = 0.0f;
    float startPosition = 0.0f;
    float targetPosition = 0.0f;

    template <class V> void Fields(V& v) {
        v("gap", gap);
        v("scrollDuration", scrollDuration);
        v("inverseOrder", inverseOrder);
        v("selectButton", selectButton);
        v("priceTag", priceTag);
        v("scroll", scroll);
    }

    // Jumps to the button of that vehicle; an identifier no button has changes nothing.
    void ScrollTo(const std::string& identifier);
    // Animated: a straight run from where the content is over scrollDuration seconds of game time.
    void ScrollTo(int index, bool animate);
    // The scroll view's value-changed handler: refreshes for the button now in the middle.
    void OnScroll(const Vector2& value);
    bool OnKeyDown() override;
    // The button nearest the middle, or null when there are none.
    VehicleButtonScript* GetSelected() const;
    // Chooses the vehicle in the middle (the select button).
    void Select();
    // The button whose position is closest to x; the lower index on a tie; -1 with no buttons.
    int nearest(float x) const;
    // The content's horizontal position.
    float scrollPosition() const;
    // The price the tag shows for a vehicle: none once it is owned.
    static std::optional<Price> PriceOf(const VehicleButtonScript* button);
    // Lays the buttons out again for the view's current width and keeps the one in the middle.
    void Layout();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

private:
    void Refresh();
    void SetScrollPosition(float x);
    float ViewWidth() const;

    GameManager::StateChangedId stateChanged_ = 0;
    int scrollListener_ = 0;
    bool laidOut_ = false;
    float laidOutWidth_ = -1.0f;
};

}  // namespace skarvel
