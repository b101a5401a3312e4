#include "game/menus/VehicleButtonScript.h"

#include "engine/render/Sprite.h"
#include "game/core/ServerLink.h"
#include "game/localization/Localization.h"

namespace skarvel {

std::string VehicleButtonScript::identifier() const {
    if (CarScript* car = vehicle.get()) return car->identifier;
    return _identifier;
}

bool VehicleButtonScript::comingSoon() const {
    CarScript* car = vehicle.get();
    if (!car) return true;
    return car->comingSoon && !ServerLink::Configuration().sneakPeek && !GameManager::IsVehicleUnlocked(car->identifier);
}

void VehicleButtonScript::Awake() {
    menuScript = Ref<MenuScript>(MenuScript::Find());
    rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    if (Object* t = vehicleTemplate.get()) vehicle = Ref<CarScript>(t->GetComponent<CarScript>());
    stateChanged_ = GameManager::OnStateChanged([this] { CheckLock(); });
}

void VehicleButtonScript::OnDestroy() {
    GameManager::RemoveOnStateChanged(stateChanged_);
    stateChanged_ = 0;
}

void VehicleButtonScript::Start() {
    FitPreview();
    CheckLock();
}

void VehicleButtonScript::OnEnable() { CheckLock(); }

void VehicleButtonScript::FitPreview() {
    if (fitted_) return;
    fitted_ = true;
    CarScript* car = vehicle.get();
    UiImage* image = previewImage.get();
    if (!image) return;
    // A vehicle that is only announced keeps the picture the button was made with.
    auto* picture = car ? dynamic_cast<Sprite*>(car->preview.get()) : image->sprite.get();
    if (!picture) {
        // No picture: nothing rather than a blank box.
        image->SetEnabled(false);
        return;
    }
    image->SetSprite(picture);
    // The picture's own size in texels: bounds times pixels per unit.
    Vector2 size = picture->size() * picture->pixelsPerUnit;
    if (size.x <= 0 || size.y <= 0) return;
    if (auto* rt = image->GetComponent<RectTransform>()) {
        rt->SetSizeWithCurrentAnchors(0, size.x);
        rt->SetSizeWithCurrentAnchors(1, size.y);
    }
    if (RectTransform* own = rectTransform.get()) own->SetSizeWithCurrentAnchors(0, size.x);
}

void VehicleButtonScript::CheckLock() {
    if (Text* title = titleText.get()) {
        title->SetText(Localization::GetUppercasedText(comingSoon() ? "comingSoon" : "vehicle." + identifier()));
        if (auto* rt = title->GetComponent<RectTransform>()) {
            rt->SetSizeWithCurrentAnchors(0, TitleWidth);
            rt->SetSizeWithCurrentAnchors(1, TitleHeight);
        }
    }
    if (Text* subtitle = subtitleText.get()) subtitle->SetText("");
}

void VehicleButtonScript::Select() {
    if (comingSoon()) return;
    MenuScript* menu = menuScript.get();
    if (!menu) {
        // The menu may have come after this button.
        menu = MenuScript::Find();
        menuScript = Ref<MenuScript>(menu);
    }
    if (!menu) return;
    Ref<VehicleButtonScript> self(this);
    menu->SelectCar(vehicleTemplate.get(), [self](bool) {
        if (VehicleButtonScript* b = self.get()) b->CheckLock();
    }, true);
}

}  // namespace skarvel
