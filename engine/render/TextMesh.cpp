#include "engine/render/TextMesh.h"

#include <algorithm>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"

namespace skarvel {

Vector4 TextMesh::localRect() const {
    // Widest line and line count; an average glyph is about 0.55 of the line height wide.
    int lines = 1, longest = 0, current = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++lines;
            current = 0;
            continue;
        }
        if ((ch & 0xC0) != 0x80) longest = std::max(longest, ++current);
    }
    float h = lineHeight();
    float w = float(longest) * h * 0.55f;
    float total = h * (1.0f + float(lines - 1) * lineSpacing);
    int ax = int(anchor) % 3, ay = int(anchor) / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float x = ax == 0 ? 0.0f : (ax == 1 ? -w * 0.5f : -w);
    float y = ay == 0 ? -total : (ay == 1 ? -total * 0.5f : 0.0f);
    return Vector4(x, y, w, total);
}

Bounds TextMesh::bounds() const {
    Vector4 r = localRect();
    Bounds local(Vector3(r.x + r.z * 0.5f, r.y + r.w * 0.5f, 0), Vector3(r.z, r.w, 0));
    return local.Transformed(transform().localToWorldMatrix());
}

SKARVEL_COMPONENT(TextMesh)

}  // namespace skarvel
