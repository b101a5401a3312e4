/*
 * Keeps a vehicle's fuel, upgrade fractions and hold on its driver. Levels pass through
 * ApplyUpgrades, which turns each into a fraction from 0 to 1, to ApplyUpgrade, which stores it
 * for the part that slot stands for; one kind of part changes the rate at which FixedUpdate burns
 * fuel.
 */
#include "game/vehicles/CarScript.h"

#include "engine/core/Time.h"
#include "engine/physics/Joint2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/core/GameManager.h"

namespace skarvel {

int32_t CarScript::GetUpgradeMaxLevel() {
    return GameManager::settings()->upgradeMaxLevel;
}

int32_t CarScript::upgradePriceBase() const {
    int32_t divider = GameManager::settings()->upgradePriceBaseDivider;
    // Whole-number division drops the remainder; a zero divider gives a base of 0.
    return divider == 0 ? 0 : price / divider;
}

Vector3 CarScript::chassisCenter() const {
    Object* c = chassis.get();
    return c ? c->transform().TransformPoint(chassisLocalCenter) : Vector3{0, 0, 0};
}

void CarScript::Awake() {
    if (Object* w = rearWheel.get()) rearWheelBody = Ref<Rigidbody2D>(w->GetComponent<Rigidbody2D>());
    if (Object* c = chassis.get()) {
        if (auto* poly = c->GetComponent<PolygonCollider2D>()) {
            Vector3 centre = poly->bounds().center;
            // Stored in the chassis's own space, so chassisCenter can follow it as it moves and
            // turns.
            chassisLocalCenter = c->transform().InverseTransformPoint({centre.x, centre.y, 0});
        }
    }
    // The driver's parts must not push against the vehicle they sit in.
    Physics2D::IgnoreLayerCollision(VehicleLayers::Vehicle, VehicleLayers::Driver, true);
}

void CarScript::FixedUpdate() {
    if (parked) return;
    // At ratio 1 and the default rates a full tank lasts 25 s with a pedal down (1 / 0.04) and 100
    // s idling.
    float rate = go || stop ? fuelConsumptionActive : fuelConsumptionIdle;
    remainingFuel -= rate * Time::fixedDeltaTime() * fuelConsumptionRatio;
    if (remainingFuel < 0.0f) remainingFuel = 0.0f;
}

void CarScript::SetUpgradeLevels(int32_t u0, int32_t u1, int32_t u2, int32_t u3) {
    upgradeLevels = {u0, u1, u2, u3};
    ApplyUpgrades();
}

void CarScript::ApplyMaxUpgradeLevels() {
    int32_t m = GetUpgradeMaxLevel();
    SetUpgradeLevels(m, m, m, m);
}

void CarScript::ApplyUpgrades() {
    for (int32_t slot = 0; slot < 4; ++slot) {
        int32_t max = GetUpgradeMaxLevel();
        // A reference, so the clamped level is written back. With a maximum of 5, level 3 gives 2
        // / 4 = 0.5.
        int32_t& level = upgradeLevels[size_t(slot)];
        if (level <= 0) level = 1;
        if (level > max) level = max;
        // With a single level there is nothing to upgrade: every slot stays at its base.
        float fraction = max > 1 ? float(level - 1) / float(max - 1) : 0.0f;
        ApplyUpgrade(slot, fraction);
    }
}

void CarScript::ApplyUpgrade(int32_t upgrade, float value) {
    if (upgrade < 0 || upgrade > 3) return;
    // The slot number only looks up the part; two slots naming the same part would overwrite each
    // other, the later one winning.
    switch (upgradeParts[size_t(upgrade)]) {
        case 0: engineUpdate = value; break;
        case 1: suspensionUpdate = value; break;
        case 2: tiresUpdate = value; break;
        case 3: fwdUpdate = value; break;
        case 4:
            // Runs from the maximum at 0 down to the minimum at 1: with 1.0 and 0.6, a value of
            // 0.5 gives 0.8.
            fuelConsumptionRatio = maxFuelConsumptionRatio - (maxFuelConsumptionRatio - minFuelConsumptionRatio) * value;
            break;
        default: break;
    }
}

void CarScript::ReleaseCharacter() {
    for (auto& j : characterJoints)
        if (Joint2D* joint = j.get()) joint->SetEnabled(false);
    // Undoes the exemption made in Awake, for the two layers as a whole, so the loosened driver
    // can hit the vehicle.
    Physics2D::IgnoreLayerCollision(VehicleLayers::Vehicle, VehicleLayers::Driver, false);
    driverDown = true;
}

}  // namespace skarvel
