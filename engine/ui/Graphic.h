#pragma once
// Graphic: the base of what a canvas draws, which takes raycasts and is tinted.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class RectTransform;
class Canvas;
struct UiDrawContext;

// Base of everything a canvas draws (images, texts). Drawing itself is added by subclasses; here
// it is what takes raycasts and what a selectable tints.
class Graphic : public Component {
public:
    bool raycastTarget = true;

    template <class V> void Fields(V& v) {
        v("color", color_);
        v("raycastTarget", raycastTarget);
    }

    void Awake() override;
    // Subclasses overriding these call them.
    void OnEnable() override;
    void OnDisable() override;

    const Color& color() const { return color_; }
    void SetColor(const Color& c);

    RectTransform* rectTransform() const;
    Rect worldRect() const;
    Canvas* canvas() const;

    // Whether a screen point (pixels) hits this graphic; the box by default.
    virtual bool Raycast(const Vector2& screenPoint) const;
    // Sizes this graphic asks of a layout on axis 0 (x) or 1 (y); negative means no opinion.
    virtual float minSize(int /*axis*/) const { return -1; }
    virtual float preferredSize(int /*axis*/) const { return -1; }
    // Fills in what this graphic draws. Nothing yet: the drawing side overrides it.
    virtual void PopulateDraw(UiDrawContext& /*ctx*/) const {}

    // Set when what it draws changed (colour, subclass content); the drawing side clears it.
    bool drawDirty() const { return drawDirty_; }
    void SetDrawDirty(bool dirty = true) { drawDirty_ = dirty; }

private:
    Color color_ = Color::white();
    bool drawDirty_ = true;
};

}  // namespace skarvel
