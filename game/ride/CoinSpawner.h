#pragma once
// Shares a level's coin value out over its coin groups (more towards the finish than at the
// start) and fills each group's slots with bronze (50), silver (100) and gold (500) coins.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

class CoinScript;
class LevelManager;

// An empty coin slot.
class CoinPlaceholder : public Component {
public:
    template <class V> void Fields(V&) {}
    // Puts a coin made from `coinTemplate` into this slot, worth `value`.
    CoinScript* Spawn(LevelManager* manager, const CoinScript* coinTemplate, int32_t value);
};

// A group of slots that gets one share of the level's coins.
class CoinGroup : public Component {
public:
    template <class V> void Fields(V&) {}
    // Midpoint of the smallest and largest x of its direct children (0 without children).
    float position() const;
    // Fills the slots from the last to the first; returns the value it could not place.
    int32_t Spawn(LevelManager* manager, const CoinScript* gold, const CoinScript* silver, const CoinScript* bronze,
                  int32_t value);
    std::vector<CoinPlaceholder*> slots() const;
};

class CoinSpawner : public Component {
public:
    Ref<CoinScript> bronzeCoinTemplate;
    Ref<CoinScript> silverCoinTemplate;
    Ref<CoinScript> goldCoinTemplate;
    float slope = 1.0f;
    float intercept = 0.25f;

    template <class V> void Fields(V& v) {
        v("bronzeCoinTemplate", bronzeCoinTemplate);
        v("silverCoinTemplate", silverCoinTemplate);
        v("goldCoinTemplate", goldCoinTemplate);
        v("slope", slope);
        v("intercept", intercept);
    }

    void Spawn(LevelManager* manager, int32_t value);
    std::vector<CoinGroup*> groups() const;

    static float Y(float x, float slope, float intercept) { return x * slope + intercept; }
    static float Area(float ax, float ay, float bx, float by) { return (bx - ax) * ay + (bx - ax) * (by - ay) * 0.5f; }
    static int32_t Value(int32_t value, float ax, float ay, float bx, float by, float full) {
        return int32_t(Area(ax, ay, bx, by) / full * float(value));
    }
    // The group's place along the level, 0 (start) to 1 (finish).
    static float X(const LevelManager* manager, const CoinGroup* group);
};

}  // namespace skarvel
