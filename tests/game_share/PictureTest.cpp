// The ride picture: how the picture camera frames the driver, the picture a drawn ride leaves on
// the end-of-ride card, and sharing it.
#include "tests/game_share/ShareFixture.h"

#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/RawImage.h"
#include "game/hud/UIScript.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"

namespace skarvel::sharetest {
namespace {

TEST(PictureCamera, MovesSoThatItsTiltLooksAtTheCentre) {
    struct Case {
        Vector3 camera, angles, expected;
    } cases[] = {
        {{5, 7, -10}, {0, 0, 0}, {2, 3, -10}},
        {{0, 0, -10}, {10, 0, 0}, {2, 3 + 10 * std::sin(glm::radians(10.0f)), -10}},  // 1.74 above
        {{0, 0, -10}, {0, -11, 0}, {2 + 10 * std::sin(glm::radians(11.0f)), 3, -10}},
        {{0, 0, -10}, {350, 0, 0}, {2, 3 - 10 * std::sin(glm::radians(10.0f)), -10}},  // angles as [0, 360)
    };
    for (const Case& c : cases) {
        Vector3 p = UIScript::PictureCameraPosition({2, 3, 0}, c.camera, c.angles);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
        EXPECT_EQ(p.z, c.expected.z);
    }
}

using PictureTest = ShareFixture;

TEST_F(PictureTest, CentreIsTheMiddleOfTheActiveRenderersOrTheOrigin) {
    Sprite* sprite = Sprite::Create(Texture2D::Create(100, 100), {0, 0, 100, 100});  // 1 x 1 unit
    Object* driver = Object::Create("driver");
    driver->transform().SetPosition({50, 50, 0});
    EXPECT_EQ(UIScript::PictureCentre(driver), Vector3(0, 0, 0));
    EXPECT_EQ(UIScript::PictureCentre(nullptr), Vector3(0, 0, 0));
    auto add = [&](Vector3 at) {
        Object* part = Object::Create("part", &driver->transform());
        part->transform().SetPosition(at);
        part->AddComponent<SpriteRenderer>()->sprite = Ref<Sprite>(sprite);
        return part;
    };
    add({0, 0, 0});
    add({4, 2, 0});
    add({100, 100, 0})->SetActive(false);
    add({-100, 0, 0})->GetComponent<SpriteRenderer>()->SetEnabled(false);
    Vector3 c = UIScript::PictureCentre(driver);
    EXPECT_NEAR(c.x, 2.0f, 1e-4f);
    EXPECT_NEAR(c.y, 1.0f, 1e-4f);
    EXPECT_EQ(c.z, 0.0f);
}

// A short ride on the wall level (it ends against the wall), with the shipped HUD beside it.
UIScript* Ride(LevelManager** manager = nullptr) {
    RideOptions o;
    o.level = "test_wall";
    std::string error;
    LevelManager* m = RideRunner::Begin(o, &error);
    EXPECT_NE(m, nullptr) << error;
    if (!m) return nullptr;
    o.maxSeconds = 30;
    RideRunner::Finish(m, o);
    // The game goes on running frames under the end-of-ride panel (giving up ends the ride
    // between two frames).
    Engine::RunFrames(2, o.frameSeconds);
    if (manager) *manager = m;
    Object* events = Object::FindWithTag("EventSystem");
    return events ? events->GetComponent<UIScript>() : nullptr;
}

TEST_F(PictureTest, ADrawnRideLeavesItsPictureOnTheCardAndEachShareSavesANewFile) {
    Screen::SetSize(640, 360);
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    ASSERT_TRUE(device) << why;
    // Only the picture is drawn: the ride's frames need not be.
    RenderSystem::SetDrawingEnabled(false);
    UIScript* ui = Ride();
    RenderSystem::SetDrawingEnabled(true);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->gameEnded);

    Object* card = ui->pictureImage.get();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->activeSelf());
    auto* texture = dynamic_cast<Texture2D*>(card->GetComponent<RawImage>()->texture.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), ui->pictureWidth);
    EXPECT_EQ(texture->height(), ui->pictureHeight);
    // A picture of something, not a cleared target: its colours vary.
    const auto& px = texture->pixels();
    bool varies = false;
    for (size_t i = 4; i < px.size() && !varies; i += 4) varies = px[i] != px[0] || px[i + 1] != px[1];
    EXPECT_TRUE(varies);
    EXPECT_EQ(ui->pictureDistanceText->text(), std::to_string(ui->meters) + "m");
    EXPECT_FALSE(ui->pictureTitleText->text().empty());
    // The camera is put away again.
    EXPECT_FALSE(ui->pictureCamera->activeSelf());

    ui->SharePicture();
    ui->SharePicture();
    auto files = Files(pictures);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0], files[1]);
    Image cached, saved;
    ASSERT_TRUE(Image::LoadPng(scratch.File("cache/Skarvel.png"), cached));
    ASSERT_TRUE(Image::LoadPng(files[1].string(), saved));
    EXPECT_EQ(cached.width, ui->pictureWidth);
    EXPECT_EQ(cached.rgba, saved.rgba);
    // The player is told where the picture went.
    EXPECT_TRUE(ui->pictureMessageText->object()->activeSelf());
    EXPECT_NE(ui->pictureMessageText->text().find("~/My Pictures/Skarvel-"), std::string::npos)
        << ui->pictureMessageText->text();

    // The next ride's picture takes the place of this one's: no texture is left behind per ride.
    RenderTexture* target = ui->pictureCamera->GetComponent<Camera>()->targetTexture.get();
    RenderSystem::SetDrawingEnabled(false);
    UIScript* next = Ride();
    RenderSystem::SetDrawingEnabled(true);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->pictureImage->activeSelf());
    EXPECT_EQ(next->pictureImage->GetComponent<RawImage>()->texture.get(), texture);
    EXPECT_EQ(next->pictureCamera->GetComponent<Camera>()->targetTexture.get(), target);
    Engine::Reset();
}

TEST_F(PictureTest, AHeadlessRideHasNoPictureAndItsShareSavesNothing) {
    UIScript* ui = Ride();
    ASSERT_NE(ui, nullptr);
    EXPECT_TRUE(ui->pictureTaken);
    EXPECT_FALSE(ui->pictureImage->activeSelf());
    EXPECT_EQ(ui->pictureDistanceText->text(), std::to_string(ui->meters) + "m");

    ui->SharePicture();
    EXPECT_TRUE(Files(pictures).empty());
    EXPECT_EQ(ui->pictureMessageText->text(), "Could not share");
}

}  // namespace
}  // namespace skarvel::sharetest
