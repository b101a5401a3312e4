#pragma once
// Tutorials: each one tells which step is due now, from the player's progress and the panels
// that are open; a step is a marker on the control to press next. The scene's Instructor asks
// them whenever the UI changes (the screens call Tutorial::Trigger() after every navigation,
// selection, purchase and scroll) and shows the hole and arrow over the answer.
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

class TutorialStep;

class Tutorial : public Component {
public:
    int32_t priority = 0;  // asked first when higher

    template <class V> void Fields(V& v) { v("priority", priority); }

    // The step due now, or null.
    virtual TutorialStep* Next() { return nullptr; }

    // Starts a pass of the scene's instructor when the remote configuration enables tutorials.
    static void Trigger();

protected:
    static bool Shown(const Ref<Object>& panel) { return panel && panel->activeInHierarchy(); }
};

// A marker on a control: the hole is `size` across, centred `offset` from the control's centre
// (both in the control's units). The marker sits on the control's own object, or anywhere with
// `control` naming the control, which keeps the markers of a tutorial together in one place.
class TutorialStep : public Component {
public:
    Vector3 offset{0, 0, 0};
    float size = 200;
    Ref<RectTransform> control;  // the control marked; this object's box when unset
    std::string text;            // language key of the hint shown beside the hole; none when empty
    Ref<Canvas> canvas;          // the canvas above the control, found when first needed

    template <class V> void Fields(V& v) {
        v("offset", offset);
        v("size", size);
        v("control", control);
        v("text", text);
    }

    // Screen pixels from the bottom left.
    Vector3 screenPoint();
    float screenSize();
    // Whether the marked control is on screen (its object active).
    bool controlShown() const;

private:
    RectTransform* Box() const;
    bool OnCanvas();
};

// From the level summary to the vehicle choice and on to play, until the first level is completed.
class BasicMenuTutorial : public Tutorial {
public:
    Ref<TutorialStep> levelSelect, vehicleSelect, play;
    Ref<Object> levelSummary, vehicles, upgrades;

    template <class V> void Fields(V& v) {
        Tutorial::Fields(v);
        v("levelSelect", levelSelect);
        v("vehicleSelect", vehicleSelect);
        v("play", play);
        v("levelSummary", levelSummary);
        v("vehicles", vehicles);
        v("upgrades", upgrades);
    }

    TutorialStep* Next() override;
};

// Buying the free vehicle's first upgrades (speed, then power) while the second level has been
// played and not completed. Each panel is optional: a scene wires the ones it has (the menu the
// garage, the upgrades and the purchase alert; the ride UI its end-of-ride panel as `finish`).
class UpgradeMenuTutorial : public Tutorial {
public:
    Ref<TutorialStep> vehicleSelect, upgradeSpeed, upgradePower, confirmPurchase, garage;
    Ref<Object> vehicles, upgrades, purchaseAlert, finish;
    std::string level = "forest02";  // the level whose ride without a finish starts the tutorial

    template <class V> void Fields(V& v) {
        Tutorial::Fields(v);
        v("vehicleSelect", vehicleSelect);
        v("upgradeSpeed", upgradeSpeed);
        v("upgradePower", upgradePower);
        v("confirmPurchase", confirmPurchase);
        v("garage", garage);
        v("vehicles", vehicles);
        v("upgrades", upgrades);
        v("purchaseAlert", purchaseAlert);
        v("finish", finish);
        v("level", level);
    }

    TutorialStep* Next() override;
    // The garage's vehicle in the middle, or the game manager's vehicle where there is no garage.
    static std::string SelectedVehicle();
};

}  // namespace skarvel
