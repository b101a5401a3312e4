#pragma once
// Content sprites' pictures packed into shared textures for the UI, so that a screen of many
// small pictures draws from one texture (one draw call, no texture switches).
#include "engine/ui/UiTypes.h"

namespace skarvel {

class Texture;
class Texture2D;

namespace ui_atlas {

// Where `source` (a picture loaded from content) sits in an atlas page: the page and `uv` (a part
// of the source, in 0..1) turned into the page's coordinates. False when it is not packed
// (too large, point-filtered, unreadable, or the pages are full): draw from the source itself.
bool Lookup(Texture2D* source, Texture*& page, Rect& uv);
// Drops every page (engine reset: the sources are gone).
void Reset();

}  // namespace ui_atlas
}  // namespace skarvel
