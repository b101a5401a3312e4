/*
 * Enters the core's record types and one component type in TypeRegistry, each under a text name.
 * The registration has to run before code looks one of these types up there.
 */
#include "game/core/Registration.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/QualitySettings.h"
#include "engine/serialization/RecordCodec.h"
#include "engine/services/GamesSignInService.h"
#include "game/core/AnalyticsHelper.h"
#include "game/core/AndroidHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/GameManagerImpl.h"
#include "game/core/GameSettings.h"
#include "game/core/Identifier.h"
#include "game/core/Level.h"
#include "game/core/PlayerDataCodec.h"
#include "game/core/PrefsHelper.h"
#include "game/core/PrefsKeys.h"
#include "game/core/Utility.h"
#include "game/core/VehicleDescriptor.h"
#include "game/core/VehicleFacts.h"
#include "game/core/World.h"

namespace skarvel {

// The names are plain strings, independent of the C++ class names, so renaming a class leaves its
// registered name as it was. VehicleFacts looks vehicle components up in the same registry, and
// this call adds none of them.
void RegisterGameCoreTypes() {
    TypeRegistry::RegisterRecord<GameSettings>("GameSettings");
    TypeRegistry::RegisterRecord<Level>("Level");
    TypeRegistry::RegisterRecord<World>("World");
    TypeRegistry::RegisterRecord<VehicleDescriptor>("VehicleDescriptor");
    TypeRegistry::RegisterComponent<GameManagerImpl>("GameManagerImpl");
}

}  // namespace skarvel
