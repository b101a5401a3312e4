#pragma once
// One vehicle in the garage's scroller: its preview picture and name, or the coming-soon caption
// while the vehicle is not out yet.
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/menus/MenuScript.h"
#include "game/menus/SelectableScript.h"
#include "game/vehicles/CarScript.h"

namespace skarvel {

class VehicleButtonScript : public SelectableScript {
public:
    // The vehicle template this button stands for; none for a vehicle that is only announced.
    Ref<Object> vehicleTemplate;
    Ref<CarScript> vehicle;
    Ref<Text> titleText;
    Ref<Text> subtitleText;
    Ref<UiImage> previewImage;
    Ref<RectTransform> rectTransform;
    Ref<MenuScript> menuScript;

    // The title's box, whatever the caption.
    static constexpr float TitleWidth = 342.7f;
    static constexpr float TitleHeight = 67.7f;

    template <class V> void Fields(V& v) {
        SelectableScript::Fields(v);
        v("vehicleTemplate", vehicleTemplate);
        v("titleText", titleText);
        v("subtitleText", subtitleText);
        v("previewImage", previewImage);
    }

    std::string identifier() const override;
    // Shown as coming soon: marked so, not shown early by the server's sneak peek, and not owned.
    // A button without a vehicle is always coming soon.
    bool comingSoon() const;
    void CheckLock();
    // Asks the menu to select this vehicle; nothing for a coming-soon one.
    void Select() override;
    std::optional<std::string> ButtonCaptionText() const override { return std::nullopt; }
    // Shows the preview at its natural size and makes the button as wide as it. Done when the
    // button starts; the scroller asks for it earlier, before it lays the buttons out.
    void FitPreview();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    GameManager::StateChangedId stateChanged_ = 0;
    bool fitted_ = false;
};

}  // namespace skarvel
