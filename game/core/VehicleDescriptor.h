#pragma once
// One per vehicle, at the resource path "Vehicles/" + identifier: finds a vehicle by its
// identifier (ghost vehicles, leaderboard rows).
#include <optional>
#include <string>

#include "engine/content/Record.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace skarvel {

class VehicleDescriptor : public Record {
public:
    static constexpr const char* pathPrefix = "Vehicles/";

    Ref<Object> vehicleTemplate;
    std::string icon;  // resource path of the vehicle's small picture for lists

    template <class V> void Fields(V& v) {
        v("vehicleTemplate", vehicleTemplate);
        v("icon", icon);
    }

    // The identifier of the template's vehicle, none without a template.
    std::optional<std::string> identifier() const;

    // The descriptor of a vehicle, or null (without logging) when it has none.
    static VehicleDescriptor* Load(const std::string& vehicleIdentifier);
};

}  // namespace skarvel
