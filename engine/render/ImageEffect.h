#pragma once
// A camera post-process: after the camera has drawn its picture into `source`, the effect writes the
// final picture to `destination` (null: the camera's own output), usually through Graphics::Blit.
// Only runs when pictures are drawn (a GL context exists).
#include "engine/core/Component.h"

namespace skarvel {

class Material;
class RenderTexture;

class ImageEffect : public Component {
public:
    virtual void OnRenderImage(RenderTexture* source, RenderTexture* destination) = 0;
};

class Graphics {
public:
    // Copies `source` to `destination` (null: the output of the camera being drawn), through
    // `material`'s shader when given ("Hidden/AlphaEffect" and the like), else as it is.
    static void Blit(RenderTexture* source, RenderTexture* destination, Material* material = nullptr);
};

}  // namespace skarvel
