#include "game/menus/Tutorial.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "game/core/GameManager.h"
#include "game/core/VehicleFacts.h"
#include "game/menus/Instructor.h"
#include "game/menus/ScrollRectScript.h"
#include "game/menus/VehicleButtonScript.h"

namespace skarvel {

void Tutorial::Trigger() { Instructor::Trigger(); }

// ---- steps ------------------------------------------------------------------------------------

RectTransform* TutorialStep::Box() const {
    if (RectTransform* c = control.get()) return c;
    return RectTransform::Of(object());
}

bool TutorialStep::OnCanvas() {
    RectTransform* box = Box();
    if (!box) return false;
    if (!canvas) canvas = Ref<Canvas>(box->object()->GetComponentInParent<Canvas>(true));
    return canvas.get() != nullptr;
}

// Both canvas modes lay boxes out in screen pixels, so the control's box gives the point directly:
// its centre, whatever its pivot, moved by the offset in the box's own units.
Vector3 TutorialStep::screenPoint() {
    if (!OnCanvas()) {
        Log::Error("Tutorial step ", object()->name, ": its control is not on a canvas");
        return transform().position();
    }
    RectTransform* box = Box();
    const Rect r = box->worldRect();
    const float s = box->pixelsPerUnit();
    const Vector2 c = r.center();
    return {c.x + offset.x * s, c.y + offset.y * s, offset.z * s};
}

bool TutorialStep::controlShown() const {
    const RectTransform* box = Box();
    return box && box->object()->activeInHierarchy();
}

float TutorialStep::screenSize() {
    if (!OnCanvas()) return size;
    return size * Box()->pixelsPerUnit();
}

// ---- the basic menu tutorial ------------------------------------------------------------------

TutorialStep* BasicMenuTutorial::Next() {
    if (GameManager::FirstLevelCompleted()) return nullptr;
    if (Shown(levelSummary)) return levelSelect.get();
    if (Shown(vehicles)) return vehicleSelect.get();
    if (Shown(upgrades)) return play.get();
    return nullptr;
}

// ---- the upgrade tutorial ---------------------------------------------------------------------

std::string UpgradeMenuTutorial::SelectedVehicle() {
    if (auto* scroller = FindObjectOfType<ScrollRectScript>(true))
        if (VehicleButtonScript* b = scroller->GetSelected()) return b->identifier();
    return GameManager::vehicleIdentifier();
}

TutorialStep* UpgradeMenuTutorial::Next() {
    // An opened level holds the empty score until its first ride.
    const auto best = GameManager::GetBestScore(level);
    if (!best || *best == PlayerData::Score::NONE || best->Completed) return nullptr;

    const auto free = VehicleFacts::Of(VehicleFacts::FindVehicle(GameManager::settings()->freeVehicle.get()));
    if (!free) return nullptr;
    const std::string& f = free->identifier;
    auto pending = [&f](int32_t kind) {
        return GameManager::GetEquippedUpgradeLevel(f, kind) == 1 && GameManager::GetAvailableUpgradeLevel(f, kind) > 0;
    };
    const bool speed = pending(0), power = pending(3);
    if (!speed && !power) return nullptr;

    const bool onFree = SelectedVehicle() == f;
    if (Shown(vehicles) && onFree) return vehicleSelect.get();
    if (Shown(upgrades) && onFree) {
        if (Shown(purchaseAlert)) return confirmPurchase.get();
        return speed ? upgradeSpeed.get() : upgradePower.get();
    }
    if (Shown(finish) && onFree) return garage.get();
    return nullptr;
}

}  // namespace skarvel
