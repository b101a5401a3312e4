#include "game/hud/Widgets.h"

#include <cmath>
#include <string>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/Utility.h"
#include "game/localization/Localization.h"

namespace skarvel {

namespace {
int ShownCount(float value, size_t n) { return int(std::ceil(double(value) * double(n))); }
void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
}  // namespace

void GaugeScript::Update() {
    const int count = ShownCount(value, indicators.size());
    for (size_t i = 0; i < indicators.size(); ++i) Show(indicators[i].get(), int(i) < count);
    const bool alarm = count <= int(alarmIndicators.size());
    for (size_t i = 0; i < alarmIndicators.size(); ++i) Show(alarmIndicators[i].get(), alarm && int(i) < count);
}

void FuelGaugeScript::Awake() {
    indicators.clear();
    const Transform& t = object()->transform();
    for (int i = 0; i < t.childCount(); ++i) indicators.emplace_back(t.GetChild(i)->object());
}

void FuelGaugeScript::LateUpdate() {
    const int count = ShownCount(value, indicators.size());
    for (size_t i = 0; i < indicators.size(); ++i) Show(indicators[i].get(), int(i) < count);
}

float LevelCupMask::HeightFor(float p) const {
    if (p >= progress100) return height100;
    if (p >= progress99) return height99;
    if (p <= progress0) return height0;
    if (p <= progress1) return height1;
    return height1 + (p - progress1) * (height99 - height1) / progressDelta;
}

void LevelCupMask::SetProgress(float p) {
    if (auto* rt = GetComponent<RectTransform>()) rt->SetSizeDelta({rt->sizeDelta().x, HeightFor(p)});
}

void Coins::Awake() {
    LocalizedBehaviour::Awake();
    stateChanged_ = GameManager::OnStateChanged([this] { ShowTotal(); });
    ShowTotal();
}

void Coins::OnDestroy() {
    GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
    LocalizedBehaviour::OnDestroy();
}

void Coins::OnLanguageChanged(LanguageManager*) {
    if (_coinDoublerValidTime != 0) ShowTimer(_coinDoublerValidTime);
}

void Coins::ShowTotal() {
    if (Text* t = text.get()) t->SetText(std::to_string(GameManager::coins()));
}

void Coins::ShowTimer(int64_t seconds) {
    if (Text* t = coinDoublerTimerText.get())
        t->SetText(Localization::GetText("coinDoubler.for") + " " + Utility::formatTime(seconds));
}

void Coins::Update() {
    if (Time::frameCount() % 15 != 0) return;
    const int64_t remaining = GameManager::CoinDoublerValidTime();
    if (remaining != 0 && remaining != _coinDoublerValidTime) {
        if (remaining > _coinDoublerValidTime) Show(coinDoublerTimer.get(), true);
        ShowTimer(remaining);
    } else if (remaining == 0) {
        Show(coinDoublerTimer.get(), false);
    }
    _coinDoublerValidTime = remaining;
}

}  // namespace skarvel
