#include "game/core/VehicleDescriptor.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "game/core/VehicleFacts.h"

namespace skarvel {

std::optional<std::string> VehicleDescriptor::identifier() const {
    auto facts = VehicleFacts::Of(VehicleFacts::FindVehicle(vehicleTemplate.get()));
    if (!facts) return std::nullopt;
    return facts->identifier;
}

VehicleDescriptor* VehicleDescriptor::Load(const std::string& vehicleIdentifier) {
    // An identifier comes from the server too; keep it to one path segment.
    if (vehicleIdentifier.empty() || vehicleIdentifier.find('/') != std::string::npos ||
        vehicleIdentifier.find("..") != std::string::npos)
        return nullptr;
    std::string path = pathPrefix + vehicleIdentifier;
    if (!Resources::Exists(path)) return nullptr;
    return Resources::Load<VehicleDescriptor>(path);
}

SKARVEL_RECORD(VehicleDescriptor)

}  // namespace skarvel
