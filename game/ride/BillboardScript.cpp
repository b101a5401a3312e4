#include "game/ride/BillboardScript.h"

#include <cmath>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/TextMesh.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

std::string BillboardScript::Text(float remaining, float precision) {
    double v = remaining;
    // A zero or negative step would never round; show the plain number then.
    if (precision > 0) v = std::ceil(double(remaining) / double(precision)) * double(precision);
    // No decimals, halves away from zero, then the letter m.
    long long n = std::llround(v);
    return std::to_string(n) + "m";
}

void BillboardScript::Start() {
    LevelManager* lm = levelManager.get();
    if (!lm) {
        Log::Error(object()->name, ": Level Manager is missing!");
        return;
    }
    float remaining = lm->Length() - lm->PositionInMeters(transform().position().x);
    std::string text = Text(remaining, precision);
    if (TextMesh* t = distanceText.get()) t->text = text;
    else if (auto* own = GetComponentInChildren<TextMesh>()) own->text = text;
}

}  // namespace skarvel
