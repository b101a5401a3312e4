// The ride picture: a second camera frames the driver at the end of the ride, the end-of-ride
// panel shows it, and the share button hands it to the share sheet.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/render/Camera.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/RawImage.h"
#include "game/audio/AudioManager.h"
#include "game/core/LevelName.h"
#include "game/core/RideTimeFormat.h"
#include "game/hud/NativeShare.h"
#include "game/hud/UIScript.h"
#include "game/localization/Localization.h"

namespace skarvel {

namespace {
constexpr const char* kPictureFile = "Skarvel.png";
constexpr const char* kSubject = "Get Skarvel!";

// One picture target and one picture for the whole run, whichever HUD takes the next ride's
// picture: a long session of rides must not leave a texture behind per ride.
Ref<RenderTexture>& SharedTarget() {
    static Ref<RenderTexture> target;
    return target;
}
Ref<Texture2D>& SharedPicture() {
    static Ref<Texture2D> picture;
    return picture;
}

void Show(Object* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}
void SetText(Text* t, const std::string& s) {
    if (t) t->SetText(s);
}

// A path as the player reads it: the home folder as "~".
std::string ForDisplay(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home && *home) {
        std::string h(home);
        if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
            return "~" + path.substr(h.size());
    }
    return path;
}
}  // namespace

Vector3 UIScript::PictureCentre(Object* character) {
    const float big = std::numeric_limits<float>::max();
    Vector2 max{-big, -big}, min{big, big};
    if (character)
        for (Renderer* r : character->GetComponentsInChildren<Renderer>()) {
            if (!r->isActiveAndEnabled()) continue;
            const Bounds b = r->bounds();
            max = {std::max(max.x, b.max().x), std::max(max.y, b.max().y)};
            min = {std::min(min.x, b.min().x), std::min(min.y, b.min().y)};
        }
    // With no renderer the two cancel out: the middle is the origin.
    return {(max.x + min.x) / 2.0f, (max.y + min.y) / 2.0f, 0.0f};
}

Vector3 UIScript::PictureCameraPosition(const Vector3& centre, const Vector3& cameraPosition,
                                        const Vector3& localEulerAngles) {
    // A camera tilted by pitch and yaw at distance d from the plane z = 0 looks at the point it
    // is shifted away from by d times the sine of each angle.
    const float zc = cameraPosition.z;
    const float d = 0.0f - zc;
    const float pitch = glm::radians(localEulerAngles.x), yaw = glm::radians(localEulerAngles.y);
    return {centre.x - d * std::sin(yaw), centre.y + d * std::sin(pitch), zc};
}

void UIScript::TakePicture(Object* character) {
    RideHud::TakePicture(character);
    StartRoutine(PictureRoutine(Ref<Object>(character)));
}

Routine UIScript::PictureRoutine(Ref<Object> character) {
    // The ride's last frame is drawn whole first.
    co_await EndOfFrame{};

    if (const Level* level = GameManager::level()) SetText(pictureTitleText.get(), LevelName::GetLevelName(*level));
    SetText(pictureDistanceText.get(), std::to_string(meters) + m);
    SetText(pictureTimeText.get(), RideTimeFormat::ToFormattedRideTimeWithHundredths(time));

    Object* cameraObject = pictureCamera.get();
    Camera* camera = cameraObject ? cameraObject->GetComponent<Camera>() : nullptr;
    if (!camera) co_return;
    Show(cameraObject, true);
    camera->SetEnabled(true);
    if (const Camera* main = Camera::main(); main && main != camera) {
        camera->clearFlags = main->clearFlags;
        if (main->clearFlags == CameraClearFlags::SolidColor) {
            camera->backgroundColor = main->backgroundColor;
            camera->farClipPlane = main->farClipPlane;
            camera->nearClipPlane = main->nearClipPlane;
        } else if (main->clearFlags == CameraClearFlags::Skybox) {
            // Our sky is the camera's own gradient: the picture shares the level's.
            camera->skyTopColor = main->skyTopColor;
            camera->skyBottomColor = main->skyBottomColor;
        }
    }
    RenderTexture* target = camera->targetTexture.get();
    if (!target) {
        const int tw = std::max(16, pictureWidth), th = std::max(16, pictureHeight);
        target = SharedTarget().get();
        if (!target) {
            target = RenderTexture::Create(tw, th);
            SharedTarget() = Ref<RenderTexture>(target);
        } else if (target->width() != tw || target->height() != th) {
            target->SetSize(tw, th);
        }
        camera->targetTexture = Ref<RenderTexture>(target);
    }
    const int w = target->width(), h = target->height();

    Transform& t = camera->transform();
    t.SetPosition(PictureCameraPosition(PictureCentre(character.get()), t.position(), t.localEulerAngles()));

    Image picture;
    if (RenderSystem::RenderCamera(*camera) && RenderSystem::ReadTarget(target, picture) && picture.width == w &&
        picture.height == h) {
        // Textures hold their rows bottom-up; the picture is read top-down.
        std::vector<uint8_t> rgba(picture.rgba.size());
        const size_t row = size_t(w) * 4;
        for (int y = 0; y < h; ++y)
            std::copy_n(&picture.rgba[size_t(h - 1 - y) * row], row, &rgba[size_t(y) * row]);
        Texture2D* texture = SharedPicture().get();
        if (!texture) {
            texture = Texture2D::Create(w, h);
            SharedPicture() = Ref<Texture2D>(texture);
        }
        texture->SetPixels32(std::move(rgba), w, h);
        texture->Apply();
        if (Object* card = pictureImage.get()) {
            if (auto* image = card->GetComponent<RawImage>()) image->SetTexture(texture);
            Show(card, true);
        }
    }
    camera->SetEnabled(false);
    Show(cameraObject, false);
}

void UIScript::ShowPictureMessage(const std::string& text) {
    if (Text* t = pictureMessageText.get()) {
        t->SetText(text);
        Show(t->object(), true);
    }
}

void UIScript::SharePicture() {
    AudioManager::PlayClick();
    Object* card = pictureImage.get();
    RawImage* image = card ? card->GetComponent<RawImage>() : nullptr;
    auto* texture = image ? dynamic_cast<Texture2D*>(image->texture.get()) : nullptr;
    if (!texture || !texture->EnsurePixels() || texture->width() <= 0) {
        Log::Warning("UIScript: no ride picture to share");
        ShowPictureMessage(Localization::GetText("share.failed"));
        return;
    }
    Image picture;
    picture.width = texture->width();
    picture.height = texture->height();
    picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
    const size_t row = size_t(picture.width) * 4;
    const std::vector<uint8_t>& pixels = texture->pixels();
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(&pixels[size_t(picture.height - 1 - y) * row], row, &picture.rgba[size_t(y) * row]);
    // No alpha in the shared picture.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;

    const std::string path = Files::Join(Application::temporaryCachePath(), kPictureFile);
    std::string error;
    if (!picture.Save(path, Image::Format::Png, &error)) {
        Log::Error("UIScript: the ride picture was not written: ", error);
        ShowPictureMessage(Localization::GetText("share.failed"));
        return;
    }
    if (!GetComponent<NativeShare>()) object()->AddComponent<NativeShare>();
    ShareResult result = NativeShare::Share(std::nullopt, kSubject, std::nullopt, path, std::nullopt);
    if (!result.shared) {
        ShowPictureMessage(Localization::GetText("share.failed"));
        return;
    }
    if (!result.savedPath.empty()) {
        std::string text = Localization::GetText("gameover.pictureSaved");
        const std::string where = ForDisplay(result.savedPath);
        if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, where);
        else text += " " + where;
        ShowPictureMessage(text);
    }
}

}  // namespace skarvel
