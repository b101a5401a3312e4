#pragma once
// The catalogue data of a vehicle that the economy and the menus need: its identifier, its
// prices and its achievement. Read from the vehicle component of a template (its CarScript)
// through the fields the component declares, so the game core does not depend on the
// vehicle classes themselves.
#include <cstdint>
#include <optional>
#include <string>

namespace skarvel {

class Component;
class Object;

struct VehicleFacts {
    std::string identifier;
    int32_t price = 0;             // coins
    int32_t priceGems = 0;         // gems; 1 or more: sold for gems only
    int32_t earlyAccessPrice = 0;  // gems, while the vehicle is coming soon
    std::string gameServicesUnlockAchievement;

    // The facts of a vehicle component: one that declares the fields "identifier" and
    // "price". None for anything else or null.
    static std::optional<VehicleFacts> Of(const Component* vehicle);
    // The vehicle component of a template or vehicle object (its root's), or null.
    static Component* FindVehicle(const Object* vehicleObject);
};

}  // namespace skarvel
