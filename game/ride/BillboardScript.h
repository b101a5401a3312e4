#pragma once
// BillboardScript: a distance sign showing the metres left in the level.
#include <string>

#include "engine/core/Component.h"

namespace skarvel {

class LevelManager;
class TextMesh;

// A distance sign: shows how many metres of the level remain from where it stands, rounded up to
// its precision ("170m").
class BillboardScript : public Component {
public:
    Ref<LevelManager> levelManager;
    float precision = 10.0f;
    Ref<TextMesh> distanceText;

    template <class V> void Fields(V& v) {
        v("levelManager", levelManager);
        v("precision", precision);
        v("distanceText", distanceText);
    }

    void Start() override;
    // The text for `remaining` metres.
    static std::string Text(float remaining, float precision);
};

}  // namespace skarvel
