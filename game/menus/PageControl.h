#pragma once
// The page dots under the worlds pager: one indicator per page, the current one selected (and
// lit up while the pager has the keyboard focus), each with a badge.
#include <cstdint>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Toggle.h"

namespace skarvel {

class PageIndicator : public Component {
public:
    Ref<Animator> animator;
    Ref<Toggle> toggle;
    Ref<Object> badge;
    bool _highlighted = false;
    bool _selected = false;

    template <class V> void Fields(V& v) {
        v("animator", animator);
        v("toggle", toggle);
        v("badge", badge);
    }

    bool selected() const { return _selected; }
    void SetSelected(bool on);
    bool highlighted() const { return _highlighted; }
    // Fires the animator's "Highlighted" or "Normal" trigger.
    void SetHighlighted(bool on);
};

class PageControl : public Component {
public:
    Ref<PageIndicator> indicator;  // the template instantiated once per page
    std::vector<Ref<PageIndicator>> indicators;
    bool _highlighted = false;
    int32_t _numberOfPages = 0;
    Ref<PageIndicator> _currentIndicator;
    int32_t _currentPage = 0;

    template <class V> void Fields(V& v) { v("indicator", indicator); }

    int32_t numberOfPages() const { return _numberOfPages; }
    // Replaces the indicators with n fresh ones named "Page 0", "Page 1", ...
    void SetNumberOfPages(int32_t n);
    int32_t currentPage() const { return _currentPage; }
    void SetCurrentPage(int32_t page);
    PageIndicator* currentIndicator() const { return _currentIndicator.get(); }
    void SetCurrentIndicator(PageIndicator* indicator);
    bool highlighted() const { return _highlighted; }
    void SetHighlighted(bool on);
    void SetBadgeActive(int32_t index, bool active);
};

}  // namespace skarvel
