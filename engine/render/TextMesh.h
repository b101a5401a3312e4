#pragma once
// Text drawn in the world (distance signs, captions): one line height is characterSize × fontSize / 10
// world units (fontSize 0 counts as 10), anchored at the object's position.
#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace skarvel {

enum class TextAnchor {
    UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};
enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class TextMesh : public Renderer {
public:
    std::string text;
    int fontSize = 0;
    float characterSize = 1.0f;
    float lineSpacing = 1.0f;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    TextAlignment alignment = TextAlignment::Center;
    Color color = Color::white();
    bool bold = false;
    // Font file tried first; empty for the game's default sans font. Characters it lacks come from
    // the language's font stack.
    std::string font;
    // Language for the font stack and shaping; empty for the current text language.
    std::string language;

    template <class V> void Fields(V& v) {
        RendererFields(v);
        v("text", text);
        v("fontSize", fontSize);
        v("characterSize", characterSize);
        v("lineSpacing", lineSpacing);
        v("anchor", anchor);
        v("alignment", alignment);
        v("color", color);
        v("bold", bold);
        v("font", font);
        v("language", language);
    }

    float lineHeight() const { return characterSize * float(fontSize > 0 ? fontSize : 10) / 10.0f; }
    Bounds bounds() const override;
    void CollectDrawItems(DrawList& list, const DrawView& view) const override;
    // Local-space rectangle (x, y, width, height) the text's lines cover.
    Vector4 localRect() const;

private:
    const class TextLayout* Laid() const;
    // The last layout, kept so unchanged text costs no shaping; copies start without one.
    struct Cache {
        std::unique_ptr<class TextBlock> block;
        Cache();
        Cache(const Cache&);
        Cache& operator=(const Cache&) { return *this; }
        ~Cache();
    };
    mutable Cache cache_;
};

}  // namespace skarvel
