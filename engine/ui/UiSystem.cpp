// The UI's turn in the frame: in the render phase, layout (when dirty) and the selectables'
// tints, so what is drawn matches this frame's state. Events run earlier, in the event
// system's Update.
#include "engine/core/Engine.h"
#include "engine/ui/Registration.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Selectable.h"

namespace skarvel {

namespace {
class UiSystem : public EngineSystem {
public:
    void Render() override {
        LayoutRebuilder::Run();
        Selectable::RefreshAll();
    }
    void OnReset() override {
        EventSystem::ResetRegistry();
        GraphicRaycaster::ResetRegistry();
        Selectable::ResetRegistry();
        LayoutRebuilder::ResetRegistry();
    }
};

}  // namespace

void AddUiSystem() {
    static UiSystem system;
    Engine::AddSystem(&system);
}

}  // namespace skarvel
