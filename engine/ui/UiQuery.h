#pragma once
// Lookups for driving and checking screens from code (the scripted player, tests): finding UI
// objects, where they are, whether a player could see and use them, and what a tap would hit.
#include <string>

#include "engine/core/Math.h"
#include "engine/ui/UiTypes.h"

namespace skarvel {

class Object;
class Graphic;

namespace UiQuery {

// An object by name, or by a path "a/b/c" whose first name may be any object in the loaded
// scenes (depth first, roots in scene order) and the rest are children. Inactive objects are
// found too.
Object* Find(const std::string& nameOrPath);
// "Canvas/Menu/Play" for an object.
std::string PathOf(const Object* o);
// Its box on the screen in pixels from the bottom left; empty without a RectTransform.
Rect ScreenRect(const Object* o);
// Active in the hierarchy, not faded out by its canvas groups, and overlapping the screen.
bool Visible(const Object* o);
// Its selectable is interactable (no canvas group turns it off) and it is active.
bool Interactable(const Object* o);
// The graphic that takes a raycast at a screen point, over every canvas; null if none.
Graphic* HitTest(const Vector2& screenPoint);
// Whether a tap at the object's centre reaches it (or one of its children).
bool Reachable(const Object* o);

}  // namespace UiQuery
}  // namespace skarvel
