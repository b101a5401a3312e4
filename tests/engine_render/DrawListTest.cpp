// The draw list renderers hand the device: its ordering and per-material items without a GL
// context, and a renderer defined only here drawing (and casting a shadow) through the device.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture.h"

namespace skarvel {
namespace {

// A flat square of `size` in the object's xy plane: all a new kind of renderer has to write.
class TileRenderer : public Renderer {
public:
    float size = 1;
    Color tint = Color::white();

    Bounds bounds() const override {
        return Bounds(Vector3(0), Vector3(size, size, 0)).Transformed(transform().localToWorldMatrix());
    }
    void CollectDrawItems(DrawList& list, const DrawView& view) const override {
        DrawItem item;
        Square(list, item);
        item.distance = view.Depth(bounds().center);
        item.flags = kDrawTwoSided;
        list.AddPerMaterial(*this, item, 3000);
    }
    void CollectShadowCasters(DrawList& list) const override {
        DrawItem item;
        Square(list, item);
        item.color = tint;
        list.items.push_back(item);
    }

private:
    void Square(DrawList& list, DrawItem& item) const {
        float h = size * 0.5f;
        Vector3 pos[4] = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
        Vector2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        uint32_t mark = uint32_t(list.indices.size());
        list.AddQuad(pos, uv, tint);
        list.TakeIndicesSince(mark, item);
        item.model = transform().localToWorldMatrix();
    }
};

TEST(DrawList, DrawingOrderFollowsQueueTransparencySortingOrderAndDistance) {
    struct Case {
        int queue;
        bool transparent;
        int sortingOrder;
        float distance;
    };
    // Listed in the order they must draw; added in reverse.
    const Case expected[] = {
        {1000, false, 0, 9},  // lower queue first, whatever else
        {2000, false, 5, 1},  // opaque near to far; sortingOrder does not count for them
        {2000, false, 0, 4},
        {2000, true, -1, 1},  // transparent after opaque in the same queue, by sortingOrder first
        {2000, true, 0, 8},   // then far to near
        {2000, true, 0, 2},
        {3000, false, 0, 7},
        {3000, true, 0, 3},
    };
    DrawList list;
    for (int i = int(std::size(expected)) - 1; i >= 0; --i) {
        DrawItem& it = list.items.emplace_back();
        it.queue = expected[i].queue;
        it.transparent = expected[i].transparent;
        it.sortingOrder = expected[i].sortingOrder;
        it.distance = expected[i].distance;
        it.firstIndex = uint32_t(i);
    }
    // Equal keys keep the order they were added in.
    list.items.push_back(list.items.back());
    list.items.back().firstIndex = 100;
    std::vector<uint32_t> order;
    list.DrawingOrder(order);
    ASSERT_EQ(order.size(), std::size(expected) + 1);
    std::vector<uint32_t> got;
    for (uint32_t i : order) got.push_back(list.items[i].firstIndex);
    EXPECT_EQ(got, (std::vector<uint32_t>{0, 100, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(DrawList, OneItemPerMaterialWithItsQueueAndTexture) {
    Engine::Reset();
    Object* o = Object::Create("tile");
    auto* tile = o->AddComponent<TileRenderer>();
    tile->sortingOrder = 4;
    Texture2D* own = Texture2D::Create(2, 2);
    Texture2D* painted = Texture2D::Create(2, 2);
    DrawItem base;
    base.texture = own;

    DrawList list;
    list.AddPerMaterial(*tile, base, 2000);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].material, nullptr);
    EXPECT_EQ(list.items[0].queue, 2000);
    EXPECT_FALSE(list.items[0].transparent);
    list.Clear();
    list.AddPerMaterial(*tile, base, 3000);
    EXPECT_TRUE(list.items[0].transparent);  // without a material the queue decides

    Material* opaque = Material::Create("Standard");
    opaque->SetMainTexture(painted);
    Material* glass = Material::Create("Transparent/Diffuse");
    tile->sharedMaterials = {Ref<Material>(opaque), Ref<Material>(glass)};
    for (bool keep : {false, true}) {
        list.Clear();
        base.flags = keep ? kDrawKeepTexture : 0;
        list.AddPerMaterial(*tile, base, 2000);
        ASSERT_EQ(list.items.size(), 2u);
        EXPECT_EQ(list.items[0].material, opaque);
        EXPECT_EQ(list.items[0].queue, opaque->renderQueue());
        EXPECT_FALSE(list.items[0].transparent);
        EXPECT_EQ(list.items[0].texture, keep ? own : painted);
        EXPECT_EQ(list.items[1].material, glass);
        EXPECT_EQ(list.items[1].queue, glass->renderQueue());
        EXPECT_TRUE(list.items[1].transparent);
        EXPECT_EQ(list.items[1].texture, own);  // a material without a texture keeps the item's
        EXPECT_EQ(list.items[1].sortingOrder, 4);
    }
}

class DrawThroughDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        device_ = GLDevice::CreateHeadless(&error).release();
        if (!device_) reason_ = error;
    }
    static void TearDownTestSuite() {
        delete device_;
        device_ = nullptr;
    }
    void SetUp() override {
        if (!device_) GTEST_SKIP() << "no headless GL: " << reason_;
        Engine::Reset();
        Screen::SetSize(160, 90);
        Object* camObj = Object::Create("Main Camera");
        camera_ = camObj->AddComponent<Camera>();
        camera_->clearFlags = CameraClearFlags::SolidColor;
        camera_->backgroundColor = Color::black();
        camObj->transform().SetPosition({0, 0, -10});
    }
    const uint8_t* Frame(const Vector3& at) {
        Engine::Frame(0.02);
        EXPECT_TRUE(device_->ReadScreen(shot_));
        Vector3 p = camera_->WorldToScreenPoint(at);
        return shot_.At(int(p.x), shot_.height - 1 - int(p.y));
    }
    static TileRenderer* Tile(const Vector3& at, const std::string& shader, const Color& color) {
        Object* o = Object::Create("tile");
        auto* t = o->AddComponent<TileRenderer>();
        Material* m = Material::Create(shader);
        m->SetMainColor(color);
        t->SetSharedMaterial(m);
        o->transform().SetPosition(at);
        return t;
    }

    static GLDevice* device_;
    static std::string reason_;
    Camera* camera_ = nullptr;
    Image shot_;
};
GLDevice* DrawThroughDevice::device_ = nullptr;
std::string DrawThroughDevice::reason_;

TEST_F(DrawThroughDevice, ARendererOfItsOwnDrawsInOneCall) {
    Tile({0, 0, 0}, "Unlit/Color", Color(1, 0, 0));
    const uint8_t* px = Frame({0, 0, 0});
    EXPECT_GT(px[0], 240);
    EXPECT_LT(px[1], 10);
    EXPECT_EQ(RenderSystem::stats().drawCalls, 1);
    const uint8_t* outside = Frame({2, 2, 0});
    EXPECT_LT(outside[0], 10);
}

TEST_F(DrawThroughDevice, ItSortsAmongSpritesBySortingOrder) {
    for (bool tileOnTop : {true, false}) {
        SetUp();
        Texture2D* white = Texture2D::Create(8, 8);
        // The sprite is nearer, so by distance alone it would draw last (on top).
        TileRenderer* tile = Tile({0, 0, 0}, "Sprites/Default", Color(0, 0, 1));
        Object* s = Object::Create("sprite");
        auto* sr = s->AddComponent<SpriteRenderer>();
        sr->sprite = Sprite::Create(white, {0, 0, 8, 8}, {0.5f, 0.5f}, 8);
        sr->color = Color(0, 1, 0);
        s->transform().SetPosition({0, 0, -1});
        tile->sortingOrder = tileOnTop ? 1 : 0;
        const uint8_t* px = Frame({0, 0, 0});
        EXPECT_EQ(px[2] > px[1] + 100, tileOnTop) << int(px[1]) << "," << int(px[2]);
        EXPECT_EQ(px[1] > px[2] + 100, !tileOnTop) << int(px[1]) << "," << int(px[2]);
    }
}

TEST_F(DrawThroughDevice, ItsShadowCastersDarkenTheGround) {
    // A lit wall facing the camera behind the tile; the sun shines past the tile onto the wall.
    Object* wall = Object::Create("wall");
    Mesh* m = Mesh::Create("wall");
    m->SetVertices({{-6, -4, 0}, {-6, 4, 0}, {6, 4, 0}, {6, -4, 0}});
    m->SetTriangles({0, 1, 2, 0, 2, 3});
    m->RecalculateNormals();
    wall->AddComponent<MeshFilter>()->SetSharedMesh(m);
    wall->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("Standard"));
    wall->transform().SetPosition({0, 0, 2});
    Object* sunObj = Object::Create("Sun");
    auto* sun = sunObj->AddComponent<Light>();
    sun->intensity = 1;
    sun->shadows = LightShadows::Hard;
    sun->shadowStrength = 1;
    sunObj->transform().SetEulerAngles({30, 30, 0});
    TileRenderer* tile = Tile({0, 0, 0}, "Unlit/Color", Color(1, 0, 0));
    Vector3 dir = glm::normalize(sunObj->transform().forward());
    Vector3 onWall = dir * (2.0f / dir.z);

    int lit = 0, shaded = 0;
    for (bool casts : {false, true}) {
        tile->castShadows = casts;
        const uint8_t* px = Frame(onWall);
        (casts ? shaded : lit) = px[0] + px[1] + px[2];
    }
    EXPECT_LT(shaded, lit * 3 / 4) << "lit " << lit << ", shaded " << shaded;
}

}  // namespace
}  // namespace skarvel
