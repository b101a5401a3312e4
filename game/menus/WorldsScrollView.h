#pragma once
// The worlds pager of the level view: one page per world, snapping, page dots, keys.
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"
#include "game/core/GameManager.h"
#include "game/menus/KeyListener.h"
#include "game/menus/PageControl.h"
#include "game/menus/PagedScrollRect.h"
#include "game/menus/WorldHeader.h"

namespace skarvel {

class World;

class WorldsScrollView : public Selectable, public IKeyListener {
public:
    // Distance between two pages in the content's units.
    static constexpr float pageWidth = 700.0f;

    Ref<Object> worldsGroup;  // its WorldHeaders, in hierarchy order, are the pages
    Ref<Transform> cameraTransform;
    Ref<PageControl> pageControl;
    UiEvent<> onPointerClick;  // a click that did not end a drag
    Ref<PagedScrollRect> scrollRect;
    std::vector<Ref<WorldHeader>> worldHeaders;
    std::vector<float> scrolls;  // normalised scroll position of each page

    template <class V> void Fields(V& v) {
        Selectable::Fields(v);
        v("worldsGroup", worldsGroup);
        v("cameraTransform", cameraTransform);
        v("pageControl", pageControl);
        v("onPointerClick", onPointerClick);
        v("scrollRect", scrollRect);
        v("selectedIndex", selectedIndex_);
    }

    int32_t selectedIndex() const { return selectedIndex_; }
    // Also moves the page dots and, once the pages are laid out, jumps to that page.
    void SetSelectedIndex(int32_t index);
    World* selectedWorld() const;
    // A world without a page changes nothing.
    void SetSelectedWorld(World* world);
    void SelectLast();
    // Turns pages with the arrow keys while the pager has the keyboard focus.
    bool OnKeyDown() override;
    // The scroll view's normalised horizontal position.
    void OnScroll(float scroll);
    void CheckScores();
    // The content's extra width beyond one page, set by the first layout.
    float contentWidth() const { return contentWidth_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    // A level button chosen with the keys brings its page into view.
    void LateUpdate() override;
    void OnPointerClick(const PointerEventData& e) override;
    void OnSelect(const BaseEventData& e) override;
    void OnDeselect(const BaseEventData& e) override;
    void OnMove(const AxisEventData& e) override;

private:
    void Layout();
    // The selection follows the pages as they scroll.
    void Follow(int32_t index);
    // Left -1, right +1: the next page that way unless at the end; whether it was an arrow.
    void Turn(int direction);

    int32_t selectedIndex_ = -1;
    float contentWidth_ = 0.0f;
    bool laidOut_ = false;
    GameManager::StateChangedId stateChanged_ = 0;
    int scrollListener_ = 0;
    Ref<ScrollRect> listened_;
    int64_t turnedFrame_ = -1;
    Ref<Object> lastSelected_;
};

}  // namespace skarvel
