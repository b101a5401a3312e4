#include "game/menus/WorldHeader.h"

#include "game/core/ServerLink.h"
#include "game/localization/Localization.h"
#include "game/localization/TextTargets.h"

namespace skarvel {

void WorldHeader::Awake() {
    const World* w = world.get();
    if (w && w->comingSoon && !ServerLink::Configuration().sneakPeek) {
        key = "comingSoon";
        if (Object* o = levels.get()) o->SetActive(false);
        if (Object* o = dots.get()) o->SetActive(false);
    } else {
        key = "world." + (w ? w->identifier : std::string());
    }
    LocalizedBehaviour::Awake();
}

void WorldHeader::OnLanguageChanged(LanguageManager*) {
    std::string text = Localization::GetUppercasedText(key);
    for (const Ref<Object>& target : {captionText, captionShadow})
        if (Object* o = target.get()) TextTargets::Write(o, text);
}

}  // namespace skarvel
