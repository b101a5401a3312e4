#pragma once
// The caption of one world page: the world's name, or "coming soon" for an announced world
// (unless the server lets players peek), upper-cased in the current language.
#include <string>

#include "engine/core/Object.h"
#include "game/core/World.h"
#include "game/localization/LocalizedBehaviour.h"

namespace skarvel {

class WorldHeader : public LocalizedBehaviour {
public:
    // Objects with a Text or a TextMesh.
    Ref<Object> captionText;
    Ref<Object> captionShadow;
    Ref<World> world;
    Ref<Object> levels;  // optional, hidden for a world not open yet
    Ref<Object> dots;    // optional, likewise
    std::string key;

    template <class V> void Fields(V& v) {
        v("captionText", captionText);
        v("captionShadow", captionShadow);
        v("world", world);
        v("levels", levels);
        v("dots", dots);
    }

    void Awake() override;
    void OnLanguageChanged(LanguageManager* manager) override;
};

}  // namespace skarvel
