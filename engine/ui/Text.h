#pragma once
#include <memory>
#include <string>

#include "engine/ui/Graphic.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

enum class FontStyle { Normal = 0, Bold = 1 };
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

// A label drawn in its box. fontSize is the em size in box units; lines sit
// lineHeight × lineSpacing apart, lineHeight being the font's (about 1.17 × fontSize for the
// default font). Wrap breaks lines at spaces (or inside a word longer than the box); Truncate drops lines that
// do not fit entirely. Best fit picks the largest size in [resizeTextMinSize, resizeTextMaxSize]
// whose laid-out text fits the box (at the minimum it draws even when it does not fit).
class Text : public Graphic {
public:
    template <class V> void Fields(V& v) {
        Graphic::Fields(v);
        v("text", text_);
        v("fontSize", fontSize);
        v("fontStyle", fontStyle);
        v("alignment", alignment);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
        v("resizeTextForBestFit", resizeTextForBestFit);
        v("resizeTextMinSize", resizeTextMinSize);
        v("resizeTextMaxSize", resizeTextMaxSize);
        v("lineSpacing", lineSpacing);
    }

    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;
    float lineSpacing = 1.0f;

    const std::string& text() const { return text_; }
    // Marks drawing and layout dirty when the text changes.
    void SetText(const std::string& s);
    // Call after changing the size or style fields directly: redraws and relayouts.
    void SetContentDirty();

    // The font size drawn with (best fit resolved against the current box).
    int resolvedFontSize() const;

    // Minimum: nothing on x (it can wrap), one line on y. Preferred: the unwrapped text's width;
    // the height of the text wrapped to the current width.
    float minSize(int axis) const override;
    float preferredSize(int axis) const override;
    void PopulateDraw(UiDrawContext& ctx) const override;

    Text();
    ~Text() override;

private:
    struct Cache;
    // The layout for the current text, settings and box, redone when any of them changed.
    const Cache& Laid() const;
    std::string text_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace skarvel
