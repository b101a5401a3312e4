/*
 * Links identifiers and descriptors both ways: Load turns an identifier into a resource path, and
 * identifier() goes through the template to the facts of its vehicle component.
 */
#include "game/core/VehicleDescriptor.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "game/core/Identifier.h"
#include "game/core/VehicleFacts.h"

namespace skarvel {

std::optional<std::string> VehicleDescriptor::identifier() const {
    // A template without a vehicle component gives null here, which Of turns into none.
    auto facts = VehicleFacts::Of(VehicleFacts::FindVehicle(vehicleTemplate.get()));
    if (!facts) return std::nullopt;
    return facts->identifier;
}

VehicleDescriptor* VehicleDescriptor::Load(const std::string& vehicleIdentifier) {
    // Not finding a vehicle is an answer here, not a fault: quiet.
    auto path = Identifier::Path(pathPrefix, vehicleIdentifier, "", nullptr);
    if (!path || !Resources::Exists(*path)) return nullptr;
    return Resources::Load<VehicleDescriptor>(*path);
}

}  // namespace skarvel
