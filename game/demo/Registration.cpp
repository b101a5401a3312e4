#include "game/demo/Registration.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Time.h"
#include "game/demo/DemoComponents.h"

namespace skarvel {

void RegisterGameDemoTypes() {
    TypeRegistry::RegisterComponent<DemoSpinner>("DemoSpinner");
    TypeRegistry::RegisterComponent<DemoSpawner>("DemoSpawner");
    TypeRegistry::RegisterComponent<DemoFaller>("DemoFaller");
}

}  // namespace skarvel
