#pragma once
// Snaps a horizontal scroll view to fixed page positions: a released drag glides to the nearest
// page, code can glide or jump to any page.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/ui/ScrollRect.h"

namespace skarvel {

class PagedScrollRect : public Component {
public:
    Ref<ScrollRect> scrollRect;  // the one on this object when not set
    float scrollDuration = 0.25f;
    // The content's anchored x of each page.
    std::vector<float> positions{0.0f};
    bool scrolling = false;
    float startTime = 0.0f;
    float startPosition = 0.0f;
    float targetPosition = 0.0f;

    template <class V> void Fields(V& v) {
        v("scrollRect", scrollRect);
        v("scrollDuration", scrollDuration);
        v("positions", positions);
    }

    float scrollPosition() const;
    // The page nearest to the current position.
    int32_t page() const { return nearest(scrollPosition()); }
    // Jumps there and raises the scroll view's value-changed event.
    void SetPage(int32_t page);
    // The index of the position closest to x; the lower one on a tie.
    int32_t nearest(float x) const;
    // Glides to the page over scrollDuration.
    void ScrollTo(int32_t page);

    void Awake() override;
    void Update() override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

private:
    ScrollRect* Scroll() const;
    void MoveTo(float x);
    float PositionOf(int32_t page) const;
};

}  // namespace skarvel
