#pragma once
// Selectable: the base of interactive UI controls, their states, colour tints and navigation.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiBehaviour.h"

namespace skarvel {

class Graphic;
class Selectable;

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
enum class SelectableTransition { None = 0, ColorTint = 1 };

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    template <class V> void Fields(V& v) {
        v("normalColor", normalColor);
        v("highlightedColor", highlightedColor);
        v("pressedColor", pressedColor);
        v("selectedColor", selectedColor);
        v("disabledColor", disabledColor);
    }
    const Color& For(SelectionState s) const;
};

// Automatic picks the geometric neighbour in the pressed direction among interactable
// selectables; Horizontal and Vertical do so on one axis only; Explicit uses the given ones.
enum class NavigationMode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };

struct Navigation {
    NavigationMode mode = NavigationMode::Automatic;
    Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
    template <class V> void Fields(V& v) {
        v("mode", mode);
        v("selectOnUp", selectOnUp);
        v("selectOnDown", selectOnDown);
        v("selectOnLeft", selectOnLeft);
        v("selectOnRight", selectOnRight);
    }
};

// A control that can be pressed, hovered and selected, and shows which with a tint of its
// target graphic.
class Selectable : public UiBehaviour {
public:
    bool interactable = true;
    SelectableTransition transition = SelectableTransition::ColorTint;
    ColorBlock colors;
    Navigation navigation;
    Ref<Graphic> targetGraphic;  // its own graphic when not set

    template <class V> void Fields(V& v) {
        v("interactable", interactable);
        v("transition", transition);
        v("colors", colors);
        v("navigation", navigation);
        v("targetGraphic", targetGraphic);
    }

    // Its own flag and every canvas group above it allow it.
    bool IsInteractable() const;
    SelectionState currentSelectionState() const;
    bool isPointerInside() const { return pointerInside_; }
    bool isPointerDown() const { return pointerDown_; }
    bool hasSelection() const { return hasSelection_; }

    // Makes it the event system's selected object.
    void Select();
    Selectable* FindSelectable(const Vector2& direction) const;
    Selectable* FindSelectableOnLeft() const;
    Selectable* FindSelectableOnRight() const;
    Selectable* FindSelectableOnUp() const;
    Selectable* FindSelectableOnDown() const;

    // Enabled selectables on active objects.
    static const std::vector<Selectable*>& allSelectables();
    // Re-applies every selectable's tint where its state changed (groups, interactable flag).
    static void RefreshAll();
    // Engine reset: objects went away without their hooks.
    static void ResetRegistry();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerEnter(const PointerEventData& e) override;
    void OnPointerExit(const PointerEventData& e) override;
    void OnSelect(const BaseEventData& e) override;
    void OnDeselect(const BaseEventData& e) override;
    void OnMove(const AxisEventData& e) override;

protected:
    // Applies the tint of the current state when it changed (or always with `force`).
    void Refresh(bool force = false);
    virtual void OnStateChanged(SelectionState) {}

private:
    bool pointerInside_ = false, pointerDown_ = false, hasSelection_ = false;
    int64_t listIndex_ = -1;
    SelectionState applied_ = SelectionState::Normal;
    bool appliedOnce_ = false;
};

}  // namespace skarvel
