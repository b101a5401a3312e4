/*
 * Gets catalogue data by having a component's registered writer put its fields into JSON, then
 * picking them out by name. FindVehicle tries an object's components through Of, which answers
 * from a shared cache or calls Read. A component counts as a vehicle when it yields a string
 * identifier and an integer price.
 */
#include "game/core/VehicleFacts.h"

#include <unordered_map>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"

namespace skarvel {

namespace {

// Gives object references an empty name while writing; the facts use only strings and numbers.
class NoNames final : public WriteContext {
public:
    std::string Name(const EngineObject*) override { return {}; }
};

std::optional<VehicleFacts> Read(const Component& c) {
    // typeid on the reference yields the dynamic type, so the derived component's entry is found.
    const TypeEntry* e = TypeRegistry::Find(typeid(c));
    if (!e || !e->write) return std::nullopt;
    Json j = Json::object();
    NoNames names;
    e->write(c, j, names);
    auto id = j.find("identifier");
    auto price = j.find("price");
    // Only these two are required; the fields below keep their defaults when absent or of another
    // type.
    if (id == j.end() || !id->is_string() || price == j.end() || !price->is_number_integer()) return std::nullopt;
    VehicleFacts f;
    f.identifier = id->get<std::string>();
    f.price = price->get<int32_t>();
    if (auto it = j.find("priceGems"); it != j.end() && it->is_number_integer()) f.priceGems = it->get<int32_t>();
    if (auto it = j.find("earlyAccessPrice"); it != j.end() && it->is_number_integer())
        f.earlyAccessPrice = it->get<int32_t>();
    if (auto it = j.find("gameServicesUnlockAchievement"); it != j.end() && it->is_string())
        f.gameServicesUnlockAchievement = it->get<std::string>();
    return f;
}

// Catalogue data never changes at run time, and the menus ask for it often.
struct CacheEntry {
    // The map key is a bare address that a later component may reuse, so an entry counts only
    // while this still refers to the same component.
    Ref<Component> alive;
    std::optional<VehicleFacts> facts;
};

std::unordered_map<const Component*, CacheEntry>& Cache() {
    static std::unordered_map<const Component*, CacheEntry> c;
    return c;
}

}  // namespace

std::optional<VehicleFacts> VehicleFacts::Of(const Component* vehicle) {
    if (!vehicle || vehicle->destroyed()) return std::nullopt;
    auto& cache = Cache();
    auto it = cache.find(vehicle);
    if (it != cache.end() && it->second.alive.get() == vehicle) return it->second.facts;
    // Drops entries whose component is gone. Live ones stay, so 256 triggers a sweep and is not a
    // hard limit.
    if (cache.size() > 256) std::erase_if(cache, [](auto& kv) { return !kv.second.alive; });
    auto facts = Read(*vehicle);
    // A result of none is cached too, which spares components that are not vehicles from being
    // written out again.
    cache[vehicle] = CacheEntry{Ref<Component>(const_cast<Component*>(vehicle)), facts};
    return facts;
}

Component* VehicleFacts::FindVehicle(const Object* vehicleObject) {
    if (!vehicleObject) return nullptr;
    for (auto& c : vehicleObject->components())
        if (c && !c->destroyed() && Of(c.get())) return c.get();
    return nullptr;
}

}  // namespace skarvel
