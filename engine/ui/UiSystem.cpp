// The UI's turn in the frame. Events run in the event system's Update. Layout and the
// selectables' tints run when the render system starts its turn (before any camera draws), and
// the UI is drawn by the render system after the cameras' pictures, so what is drawn and what is
// hit is this frame's state. Without a render system, the UI system's own render turn does the
// layout instead.
#include "engine/core/Engine.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Registration.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/FirstSelected.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/detail/SpriteAtlas.h"

namespace skarvel {

namespace {
class UiSystem : public EngineSystem, public RenderOverlay {
public:
    void Render() override {
        // The render system prepared this frame already when it runs before this system.
        if (!prepared_) Prepare();
        prepared_ = false;
    }
    void OnReset() override {
        EventSystem::ResetRegistry();
        GraphicRaycaster::ResetRegistry();
        Selectable::ResetRegistry();
        FirstSelected::ResetRegistry();
        LayoutRebuilder::ResetRegistry();
        ui_draw::ResetRegistry();
        ui_atlas::Reset();
        prepared_ = false;
    }
    void Prepare() override {
        LayoutRebuilder::Run();
        Selectable::RefreshAll();
        prepared_ = true;
    }
    void Collect(const Camera* camera, OverlayList& out) override { ui_draw::Collect(camera, out); }

private:
    bool prepared_ = false;
};

}  // namespace

void AddUiSystem() {
    static UiSystem system;
    Engine::AddSystem(&system);
    RenderSystem::SetOverlay(&system);
}

}  // namespace skarvel
