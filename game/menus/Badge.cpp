#include "game/menus/Badge.h"

#include <cmath>

#include "engine/core/Time.h"

namespace skarvel {

uint32_t Badge::animationParameterIndex = Animator::StringToHash("time");

bool Badge::visible() const { return object()->activeSelf(); }

void Badge::SetVisible(bool on) {
    if (object()->activeSelf() != on) object()->SetActive(on);
}

std::string Badge::text() const { return txt ? txt->text() : std::string(); }

void Badge::SetText(const std::string& text) {
    if (Text* t = txt.get()) t->SetText(text);
}

void Badge::Start() {
    if (Animator* a = animator.get()) animationLength = a->GetCurrentStateInfo().length;
}

void Badge::Update() {
    Animator* a = animator.get();
    if (!a || animationLength <= 0.0f) return;
    const double t = std::fmod(Time::unscaledTimeAsDouble(), double(animationLength));
    a->SetFloat(animationParameterIndex, float(t / animationLength));
}

}  // namespace skarvel
