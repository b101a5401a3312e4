#pragma once
// The vehicle component every vehicle template carries on its root: catalogue data, the parts
// the ride needs to reach (chassis, wheels, driver), the pedals, the fuel tank, the four upgrade
// levels and the fractions derived from them, and the release of the driver on a crash.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

class Rigidbody2D;
class Joint2D;

// Physics layers the vehicles use.
namespace VehicleLayers {
inline constexpr int Vehicle = 8;
inline constexpr int Driver = 9;
inline constexpr int Terrain = 10;
inline constexpr int InteractiveObject = 11;
inline constexpr int Ghost = 13;
}  // namespace VehicleLayers

class CarScript : public Component {
public:
    std::string identifier;
    int32_t price = 0;
    int32_t earlyAccessPrice = 0;
    int32_t priceGems = 0;
    bool comingSoon = false;
    Ref<EngineObject> preview;  // garage picture
    Ref<Object> chassis;
    Ref<Object> frontWheel;
    Ref<Object> rearWheel;
    std::vector<Ref<Object>> vehicleLights;
    Ref<AudioClip> engineIdle;
    Ref<AudioClip> engineHighRev;
    Ref<Object> character;
    std::vector<Ref<Joint2D>> characterJoints;
    // The pedals the fixed steps drive with; the ride controller sets them once a frame, before
    // that frame's steps, from every pedal writer combined.
    bool go = false;
    bool stop = false;
    bool parked = true;
    bool invertedTilt = false;
    float referenceWheelAngularVelocity = 5000.0f;
    float fuelConsumptionIdle = 0.01f;
    float fuelConsumptionActive = 0.04f;
    float maxFuelConsumptionRatio = 1.0f;
    float minFuelConsumptionRatio = 1.0f;
    float remainingFuel = 1.0f;
    bool driverDown = false;
    std::array<int32_t, 4> upgradeParts{0, 1, 2, 3};
    std::array<int32_t, 4> upgradeLevels{1, 1, 1, 1};
    std::string gameServicesUnlockAchievement;

    template <class V> void Fields(V& v) {
        v("identifier", identifier);
        v("price", price);
        v("earlyAccessPrice", earlyAccessPrice);
        v("priceGems", priceGems);
        v("comingSoon", comingSoon);
        v("preview", preview);
        v("chassis", chassis);
        v("frontWheel", frontWheel);
        v("rearWheel", rearWheel);
        v("vehicleLights", vehicleLights);
        v("engineIdle", engineIdle);
        v("engineHighRev", engineHighRev);
        v("character", character);
        v("characterJoints", characterJoints);
        v("go", go);
        v("stop", stop);
        v("parked", parked);
        v("invertedTilt", invertedTilt);
        v("referenceWheelAngularVelocity", referenceWheelAngularVelocity);
        v("fuelConsumptionIdle", fuelConsumptionIdle);
        v("fuelConsumptionActive", fuelConsumptionActive);
        v("maxFuelConsumptionRatio", maxFuelConsumptionRatio);
        v("minFuelConsumptionRatio", minFuelConsumptionRatio);
        v("remainingFuel", remainingFuel);
        v("driverDown", driverDown);
        v("upgradeParts", upgradeParts);
        v("upgradeLevels", upgradeLevels);
        v("gameServicesUnlockAchievement", gameServicesUnlockAchievement);
    }

    // The object the camera follows and whose x measures the distance; none for the base.
    virtual Object* player() const { return nullptr; }
    // Fastest wheel spin the drive asks for at the applied upgrades, degrees per second.
    virtual float maxWheelSpeed() const { return 0.0f; }
    // Centre of the chassis collider's box, in world space at the chassis's current pose.
    Vector3 chassisCenter() const;
    bool outOfFuel() const { return remainingFuel <= 0.0f; }
    int32_t upgradePriceBase() const;
    static int32_t GetUpgradeMaxLevel();

    void SetUpgradeLevels(int32_t u0, int32_t u1, int32_t u2, int32_t u3);
    void ApplyMaxUpgradeLevels();
    // Clamps the four levels into 1..max and applies each slot's fraction.
    virtual void ApplyUpgrades();
    virtual void ApplyUpgrade(int32_t upgrade, float value);
    virtual void SetParticleColor(const Color& color) = 0;
    // Lets the wheels roll freely.
    virtual void Unleash() = 0;
    void ReleaseCharacter();
    void Refuel() { remainingFuel = 1.0f; }

    float engineFraction() const { return engineUpdate; }
    float suspensionFraction() const { return suspensionUpdate; }
    float tiresFraction() const { return tiresUpdate; }
    float fwdFraction() const { return fwdUpdate; }
    float fuelRatio() const { return fuelConsumptionRatio; }

    void Awake() override;
    void FixedUpdate() override;

protected:
    Ref<Object> frontAxelObject;
    Ref<Object> rearAxelObject;
    Ref<Rigidbody2D> rearWheelBody;
    float engineUpdate = 0.0f;
    float suspensionUpdate = 0.0f;
    float tiresUpdate = 0.0f;
    float fwdUpdate = 0.0f;
    float fuelUpgrade = 0.0f;

private:
    Vector3 chassisLocalCenter{0, 0, 0};
    float fuelConsumptionRatio = 1.0f;
    int32_t _upgradePriceBase = 0;
};

}  // namespace skarvel
