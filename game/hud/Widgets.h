#pragma once
// Small display widgets of the ride HUD and the menus: segment gauges, the cup filled to a ride's
// progress, and the player's coin total with the coin doubler's countdown.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/localization/LocalizedBehaviour.h"

namespace skarvel {

// Segments shown up to `value`; the alarm segments only once the gauge is down to their count.
class GaugeScript : public Component {
public:
    float value = 1.0f;
    std::vector<Ref<Object>> indicators;
    std::vector<Ref<Object>> alarmIndicators;

    template <class V> void Fields(V& v) {
        v("value", value);
        v("indicators", indicators);
        v("alarmIndicators", alarmIndicators);
    }
    void Update() override;
};

// Its own child objects as segments, shown up to `value` after every update of the frame.
class FuelGaugeScript : public Component {
public:
    float value = 1.0f;
    std::vector<Ref<Object>> indicators;

    template <class V> void Fields(V& v) { v("value", value); }
    void Awake() override;
    void LateUpdate() override;
};

// Sets its rectangle's height for a progress: full only when complete, and never below the
// started-ride height once there is any progress.
class LevelCupMask : public Component {
public:
    float height100 = 100.0f;
    float height99 = 90.0f;
    float height1 = 10.0f;
    float height0 = 0.0f;
    static constexpr float progress100 = 1.0f;
    static constexpr float progress99 = 0.99f;
    static constexpr float progress1 = 0.01f;
    static constexpr float progress0 = 0.0f;
    static constexpr float progressDelta = 0.98f;

    template <class V> void Fields(V& v) {
        v("height100", height100);
        v("height99", height99);
        v("height1", height1);
        v("height0", height0);
    }
    float HeightFor(float progress) const;
    void SetProgress(float progress);
};

// The player's coin total, and the coin doubler's remaining time while one runs.
class Coins : public LocalizedBehaviour {
public:
    Ref<Text> text;
    Ref<Object> coinDoublerTimer;
    Ref<Text> coinDoublerTimerText;
    int64_t _coinDoublerValidTime = 0;

    template <class V> void Fields(V& v) {
        v("text", text);
        v("coinDoublerTimer", coinDoublerTimer);
        v("coinDoublerTimerText", coinDoublerTimerText);
    }
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void OnLanguageChanged(LanguageManager* manager) override;

private:
    void ShowTotal();
    void ShowTimer(int64_t seconds);
    GameManager::StateChangedId stateChanged_ = 0;
};

}  // namespace skarvel
