// The drawing components: their content form, what they draw (pixels read back from a small
// headless screen, with tolerance), and how the UI's quads are batched.
#include <cmath>

#include "GlScreen.h"
#include "UiFixture.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/OverlayList.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"
#include "engine/render/Texture.h"
#include "engine/render/gl/FontAtlas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDraw.h"
#include "engine/ui/detail/TextLayout.h"

namespace skarvel {
namespace {

using Drawing = UiFixture;

// Content gives enum fields as plain numbers, so this pins their numeric order: imageType 2 is
// Filled, fillMethod 0 is Horizontal, fontStyle 1 is Bold, alignment 4 is MiddleCenter and
// overflow 1 is Overflow. Reordering one of those enums would change what existing content means.
TEST_F(Drawing, ContentSetsTheDrawingComponentsFields) {
    Json j = Json::parse(R"({
      "name": "hud",
      "components": [{"type": "RectTransform"}],
      "children": [
        {"name": "bar", "components": [{"type": "RectTransform"},
          {"type": "Image", "color": [1, 0, 0, 1], "imageType": 2, "fillMethod": 0, "fillOrigin": 1,
           "fillAmount": 0.25, "fillClockwise": false, "preserveAspect": true, "raycastTarget": false}]},
        {"name": "cam", "components": [{"type": "RectTransform"},
          {"type": "RawImage", "uvRect": {"x": 0.5, "y": 0, "width": 0.5, "height": 1}}]},
        {"name": "label", "components": [{"type": "RectTransform"},
          {"type": "Text", "text": "Fuel", "fontSize": 30, "fontStyle": 1, "alignment": 4,
           "horizontalOverflow": 1, "verticalOverflow": 1, "resizeTextForBestFit": true,
           "resizeTextMinSize": 12, "resizeTextMaxSize": 60, "lineSpacing": 1.5}]}
      ]
    })");
    Object* o = BuildFromJson(j, &canvas->transform(), false, "hud");
    ASSERT_NE(o, nullptr);
    auto* img = o->transform().Find("bar")->object()->GetComponent<UiImage>();
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->type, ImageType::Filled);
    EXPECT_EQ(img->fillMethod, FillMethod::Horizontal);
    EXPECT_EQ(img->fillOrigin, 1);
    EXPECT_FLOAT_EQ(img->fillAmount, 0.25f);
    EXPECT_FALSE(img->fillClockwise);
    EXPECT_TRUE(img->preserveAspect);
    EXPECT_FALSE(img->raycastTarget);
    EXPECT_EQ(img->color(), Color(1, 0, 0, 1));
    auto* raw = o->transform().Find("cam")->object()->GetComponent<RawImage>();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->uvRect, Rect(0.5f, 0, 0.5f, 1));
    auto* text = o->transform().Find("label")->object()->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Fuel");
    EXPECT_EQ(text->fontSize, 30);
    EXPECT_EQ(text->fontStyle, FontStyle::Bold);
    EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(text->horizontalOverflow, HorizontalWrapMode::Overflow);
    EXPECT_EQ(text->verticalOverflow, VerticalWrapMode::Overflow);
    EXPECT_TRUE(text->resizeTextForBestFit);
    EXPECT_EQ(text->resizeTextMinSize, 12);
    EXPECT_EQ(text->resizeTextMaxSize, 60);
    EXPECT_FLOAT_EQ(text->lineSpacing, 1.5f);
}

TEST_F(Drawing, ChangingTextMarksDrawingAndLayoutDirty) {
    auto* rt = Box(canvas, "label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 50});
    auto* text = rt->object()->AddComponent<Text>();
    Frame();
    // Clears the flag by hand, so that a later true can come only from SetText.
    text->SetDrawDirty(false);
    uint64_t passes = LayoutRebuilder::passCount();
    text->SetText("Speed");
    EXPECT_TRUE(text->drawDirty());
    LayoutRebuilder::Run();
    // The count rises only if SetText left layout work queued for Run to do.
    EXPECT_GT(LayoutRebuilder::passCount(), passes);
    text->SetDrawDirty(false);
    text->SetText("Speed");  // unchanged: nothing to redo
    EXPECT_FALSE(text->drawDirty());
}

// ---- drawn pixels --------------------------------------------------------------------------------

// A 200x100 screen with one overlay canvas at scale 1, so boxes are given in screen pixels.
class UiPixels : public ::testing::Test {
protected:
    // GL is started once for the whole suite. A failure is kept in ok_ and why_, and SetUp turns
    // it into a skip, so machines without headless GL don't report failures.
    static void SetUpTestSuite() { ok_ = gl_screen::Start(&why_); }
    static void TearDownTestSuite() { gl_screen::Stop(); }
    // Tests that loop over cases call this again to begin each case with an empty scene. The reset
    // replaces the canvas, so objects made before it must not be used afterwards.
    void SetUp() override {
        if (!ok_) GTEST_SKIP() << "no headless GL: " << why_;
        Engine::Reset();
        Screen::SetSize(200, 100);
        canvas = Object::Create("Canvas");
        canvas->AddComponent<Canvas>();
    }
    // The screen size is shared by the whole process, so it is put back to 1280x720 for whatever
    // test runs next.
    void TearDown() override { Screen::SetSize(1280, 720); }

    // A box with its bottom left at (x, y) under `parent` (the canvas by default).
    RectTransform* At(float x, float y, float w, float h, Object* parent = nullptr) {
        Object* o = Object::Create("box", &(parent ? parent : canvas)->transform());
        auto* rt = o->AddComponent<RectTransform>();
        // With anchors and pivot all at zero, the anchored position is the offset from the
        // parent's bottom left corner and the size delta is the box's size.
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({x, y});
        rt->SetSizeDelta({w, h});
        return rt;
    }
    UiImage* Img(float x, float y, float w, float h, Object* parent = nullptr) {
        return At(x, y, w, h, parent)->object()->AddComponent<UiImage>();
    }
    // Runs one frame and reads the picture into shot. Lit, CountLit and LitBounds look at that
    // stored picture, so after changing the scene call this before using them.
    const gl_screen::Shot& Draw() {
        Engine::Frame(1.0 / 60.0);
        EXPECT_TRUE(gl_screen::Read(shot));
        return shot;
    }
    // A pixel counts as lit when any channel is above 128. White at half alpha over black lands
    // right at that limit, so the fade test reads channel values instead.
    bool Lit(int x, int y) const { return shot.At(x, y)[0] > 128 || shot.At(x, y)[1] > 128 || shot.At(x, y)[2] > 128; }
    // Lit pixels in [x0, x1) × [y0, y1).
    int CountLit(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Lit(x, y);
        return n;
    }
    // Bounds of the lit pixels, or an empty rect.
    Rect LitBounds() const {
        // Starts with the bounds inside out, so the first lit pixel sets all four. If x1 is still
        // -1 at the end, nothing was lit. The bounds are inclusive, hence the + 1: columns 20 to
        // 69 give a width of 50.
        int x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (Lit(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return x1 < 0 ? Rect() : Rect(float(x0), float(y0), float(x1 - x0 + 1), float(y1 - y0 + 1));
    }

    static inline bool ok_ = false;
    static inline std::string why_;
    Object* canvas = nullptr;
    gl_screen::Shot shot;
};

// An 8x8 texel sprite with a 2-texel border: corners red, edges green, middle blue; four screen
// pixels per texel (25 texels per unit).
Sprite* NineSliceSprite() {
    auto* tex = Texture2D::Create(8, 8);
    // Point filtering keeps the three colours from blending where they meet, which the colour
    // thresholds in the test depend on.
    tex->filterMode = FilterMode::Point;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool ex = x < 2 || x >= 6, ey = y < 2 || y >= 6;
            tex->SetPixel(x, y, ex && ey ? Color(1, 0, 0, 1) : (ex || ey ? Color(0, 1, 0, 1) : Color(0, 0, 1, 1)));
        }
    tex->Apply();
    Sprite* s = Sprite::Create(tex, {0, 0, 8, 8}, {0.5f, 0.5f}, 25);
    // Two texels at four pixels each make the 8 pixel corners that the sliced test measures.
    s->border = {2, 2, 2, 2};
    return s;
}

TEST_F(UiPixels, SlicedPanelKeepsItsCornersAtAnySize) {
    for (Vector2 size : {Vector2(40, 30), Vector2(120, 80)}) {
        SetUp();
        Sprite* sprite = NineSliceSprite();
        UiImage* img = Img(10, 10, size.x, size.y);
        img->SetSprite(sprite);
        img->type = ImageType::Sliced;
        Draw();
        auto red = [&](int x, int y) { return shot.At(x, y)[0] > 200 && shot.At(x, y)[1] < 60; };
        auto green = [&](int x, int y) { return shot.At(x, y)[1] > 200 && shot.At(x, y)[0] < 60; };
        // One past the last column and row of the box, so the far corners start at x1 - 1 and y1 -
        // 1.
        int x1 = 10 + int(size.x), y1 = 10 + int(size.y);
        // Corners: 8 px squares at each of the four corners, whatever the box's size.
        for (auto [cx, cy, dx, dy] : {std::array{10, 10, 1, 1}, {x1 - 1, 10, -1, 1}, {10, y1 - 1, 1, -1}, {x1 - 1, y1 - 1, -1, -1}}) {
            // dx and dy point from the corner into the box. Steps of 1 and 6 stay inside the 8
            // pixel square and must be red. Ten across and three up or down has left the square
            // but is still in the edge strip, so it must be green. For the 40 wide box the right
            // corner covers columns 42 to 49, and the probe at 49 - 10 = 39 is green.
            EXPECT_TRUE(red(cx + dx * 1, cy + dy * 1)) << size.x << " corner " << cx << "," << cy;
            EXPECT_TRUE(red(cx + dx * 6, cy + dy * 6)) << size.x << " corner " << cx << "," << cy;
            EXPECT_TRUE(green(cx + dx * 10, cy + dy * 3)) << size.x << " edge beside " << cx << "," << cy;
        }
        // The middle stretches blue.
        const uint8_t* mid = shot.At(10 + int(size.x) / 2, 10 + int(size.y) / 2);
        EXPECT_GT(mid[2], 200);
        EXPECT_LT(mid[0], 60);
    }
}

TEST_F(UiPixels, FilledImagesCoverTheirShareOfTheBox) {
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        Vector2 lit, dark;  // points inside the 80x80 box, from its bottom left
    };
    // For the straight fills the points follow from the amount: 0.3 of 80 is 24 pixels, so from
    // the left x = 10 is lit and 40 dark, while from the right the fill covers 56 to 80 and 70 is
    // lit. A height of 0.75 reaches 60, between the probes at 50 and 70. A coordinate of -1 means
    // there is no such point to check, as at amounts 0 and 1.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, true, 0.3f, {10, 40}, {40, 40}},
        {FillMethod::Horizontal, 1, true, 0.3f, {70, 40}, {40, 40}},
        {FillMethod::Vertical, 0, true, 0.75f, {40, 50}, {40, 70}},
        {FillMethod::Radial90, 0, true, 0.5f, {10, 70}, {70, 10}},    // from up towards right: upper-left half
        {FillMethod::Radial90, 0, false, 0.5f, {70, 10}, {10, 70}},   // from right towards up
        {FillMethod::Radial180, 0, true, 0.5f, {10, 40}, {70, 40}},   // from left over the top: the left half
        {FillMethod::Radial360, 0, true, 0.25f, {20, 20}, {60, 20}},  // from down clockwise: bottom-left quarter
        {FillMethod::Radial360, 2, true, 0.5f, {60, 40}, {20, 40}},   // from up clockwise: the right half
        {FillMethod::Radial360, 0, true, 0.0f, {-1, -1}, {40, 40}},
        {FillMethod::Radial360, 0, true, 1.0f, {5, 5}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SetUp();
        UiImage* img = Img(60, 10, 80, 80);
        img->type = ImageType::Filled;
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        img->fillAmount = c.amount;
        Draw();
        std::string what = "method " + std::to_string(int(c.method)) + " origin " + std::to_string(c.origin) +
                           " amount " + std::to_string(c.amount);
        float share = float(CountLit(60, 10, 140, 90)) / (80 * 80);
        // The tolerance of 0.03 is 192 of the box's 6400 pixels, which leaves room for the slanted
        // edges of the radial fills.
        EXPECT_NEAR(share, c.amount, 0.03f) << what;
        // Equal counts for the whole screen and for the box mean no lit pixel lies outside it.
        EXPECT_EQ(CountLit(0, 0, 200, 100), CountLit(60, 10, 140, 90)) << what << ": drawn outside the box";
        if (c.lit.x >= 0) { EXPECT_TRUE(Lit(60 + int(c.lit.x), 10 + int(c.lit.y))) << what; }
        if (c.dark.x >= 0) { EXPECT_FALSE(Lit(60 + int(c.dark.x), 10 + int(c.dark.y))) << what; }
    }
}

TEST_F(UiPixels, TextSitsInsideItsBoxWhereItsAlignmentSays) {
    // Walks the nine anchors by number, left to right and then top to bottom: 5 is column 2, row
    // 1, the right side at middle height.
    for (int a = 0; a < 9; ++a) {
        SetUp();
        auto* rt = At(20, 10, 160, 80);
        auto* text = rt->object()->AddComponent<Text>();
        text->fontSize = 16;
        text->alignment = TextAnchor(a);
        text->SetText("Fuel");
        Draw();
        Rect b = LitBounds();
        std::string what = "alignment " + std::to_string(a);
        // An empty picture gives an empty rect, which would make the position checks below
        // meaningless, so the test stops here.
        ASSERT_GT(b.width, 10) << what;
        EXPECT_GE(b.x, 20) << what;
        EXPECT_LE(b.x + b.width, 180) << what;
        EXPECT_GE(b.y, 10) << what;
        EXPECT_LE(b.y + b.height, 90) << what;
        int col = a % 3, row = a / 3;
        float cx = b.center().x, cy = b.center().y;
        // The expected centre depends on the measured width: half of it in from the left edge at
        // 20 or the right edge at 180, or the box's own centre at 100.
        float wantX = col == 0 ? 20 + b.width / 2 : (col == 1 ? 100 : 180 - b.width / 2);
        EXPECT_NEAR(cx, wantX, 4) << what;
        // The vertical axis points up, so the top row has the larger y. The box runs from 10 to
        // 90, with its centre at 50.
        if (row == 0) { EXPECT_GT(cy, 70) << what; }
        if (row == 1) { EXPECT_NEAR(cy, 50, 6) << what; }
        if (row == 2) { EXPECT_LT(cy, 30) << what; }
    }
}

TEST_F(UiPixels, LongTextWrapsInsideANarrowBoxAndTruncatesWhatDoesNotFit) {
    auto* rt = At(20, 10, 60, 80);
    auto* text = rt->object()->AddComponent<Text>();
    text->fontSize = 12;
    text->SetText("one two three four five six seven eight nine ten eleven twelve");
    Draw();
    Rect b = LitBounds();
    EXPECT_GE(b.x, 20);
    EXPECT_LE(b.x + b.width, 80);
    EXPECT_GE(b.y, 10);
    // The overflowing single line below has to stay under 20 high at the same font size, so more
    // than 30 can't be one line.
    EXPECT_GT(b.height, 30) << "several lines";
    // Overflowing horizontally instead: one line, wider than the box.
    text->horizontalOverflow = HorizontalWrapMode::Overflow;
    // The overflow mode is a plain field and writing it announces nothing, so the label must be
    // told that its content changed. SetText would not help with the same string, since it treats
    // unchanged text as nothing to do.
    text->SetContentDirty();
    Draw();
    Rect one = LitBounds();
    EXPECT_GT(one.width, 100);
    EXPECT_LT(one.height, 20);
}

// Labels in scripts beyond Latin-1 draw real glyphs from the default language's fonts, and still
// draw after the glyph atlas is cleared (their cached quads would point at freed atlas space).
TEST_F(UiPixels, JapaneseAndHindiLabelsDrawTheirGlyphsInsideTheBox) {
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {{"ja", "ようこそ 記録"}, {"hi", "किताब वर्ष"}};
    // The default language is shared state outside the scene, so it is saved here and put back
    // after the loop.
    const std::string before = DefaultTextLanguage();
    for (const Case& c : cases) {
        SetUp();
        SetDefaultTextLanguage(c.language);
        auto* rt = At(20, 20, 160, 60);
        auto* text = rt->object()->AddComponent<Text>();
        text->fontSize = 24;
        text->alignment = TextAnchor::MiddleCenter;
        text->SetText(c.text);

        ui_text::LabelSettings s;
        std::string str = c.text;
        // The settings hold a pointer to the string, so str has to live until LayoutLabel has run.
        s.text = &str;
        s.size = 24;
        s.width = 160, s.height = 60;
        ui_text::LabelLayout l;
        ui_text::LayoutLabel(s, l);
        // Lays the string out directly with the size and box used by the label, because pixels
        // alone can't tell a real glyph from a placeholder box. Glyph 0 is the font's placeholder.
        ASSERT_FALSE(l.text->glyphs().empty()) << c.language;
        for (const ShapedGlyph& g : l.text->glyphs()) EXPECT_NE(g.glyph, 0u) << c.language << ": .notdef drawn";
        EXPECT_FALSE(l.text->missingGlyphs()) << c.language;

        int firstInk = 0;
        for (int round = 0; round < 2; ++round) {
            std::string what = std::string(c.language) + (round ? " after the atlas was cleared" : "");
            Draw();
            Rect b = LitBounds();
            int ink = CountLit(20, 20, 180, 80);
            EXPECT_GT(ink, 40) << what;
            // The same glyphs again, not blank quads.
            if (round == 0) firstInk = ink;
            else EXPECT_NEAR(ink, firstInk, firstInk / 10) << what;
            EXPECT_GT(b.width, 40) << what;
            EXPECT_GE(b.x, 20) << what;
            EXPECT_LE(b.x + b.width, 180) << what;
            EXPECT_GE(b.y, 20) << what;
            EXPECT_LE(b.y + b.height, 80) << what;
            // Clearing at the end of the round makes the next Draw rebuild its glyphs, and the
            // last clear has the next language start with an empty atlas.
            gl::FontAtlas::Shared().Clear();
        }
    }
    SetDefaultTextLanguage(before);
}

TEST_F(UiPixels, RectMaskClipsItsChildrenAndGroupAlphaFadesThem) {
    auto* maskBox = At(20, 20, 50, 40);
    maskBox->object()->AddComponent<RectMask>();
    Img(-10, -10, 100, 100, maskBox->object());  // spills past the mask on every side
    Draw();
    Rect b = LitBounds();
    // The child covers 10 to 110 both ways on the screen, so what stays lit is the mask's own box.
    // The edges fall on whole pixels, so the comparison can be exact.
    EXPECT_EQ(b, Rect(20, 20, 50, 40));

    SetUp();
    auto* group = At(0, 0, 200, 100);
    group->object()->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Img(10, 10, 50, 50, group->object())->SetColor(Color(1, 1, 1, 1));
    Draw();
    // White at alpha 0.5 over black is about 128 in each channel.
    EXPECT_NEAR(shot.At(30, 30)[0], 128, 4);
    EXPECT_NEAR(shot.At(30, 30)[1], 128, 4);
}

TEST_F(UiPixels, OverlayDrawsOverTheWorldAndCameraCanvasesOverTheirCamera) {
    Object* camObj = Object::Create("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(1, 0, 0, 1);
    // Three layers with a probe for each: the green overlay box at the centre, the blue camera
    // canvas on the left half, and the camera's red background where neither covers it, on the
    // right.
    Img(80, 30, 40, 40)->SetColor(Color(0, 1, 0, 1));
    // A camera-space canvas is drawn with its camera, under the overlay.
    Object* camCanvas = Object::Create("Camera Canvas");
    auto* cc = camCanvas->AddComponent<Canvas>();
    cc->renderMode = CanvasRenderMode::ScreenSpaceCamera;
    cc->worldCamera = Ref<Camera>(cam);
    Img(0, 0, 100, 100, camCanvas)->SetColor(Color(0, 0, 1, 1));
    Draw();
    const uint8_t* mid = shot.At(100, 50);
    EXPECT_GT(mid[1], 200);
    // Low red shows that the overlay replaced the camera's picture here and did not blend with it.
    EXPECT_LT(mid[0], 40);
    const uint8_t* left = shot.At(20, 50);
    EXPECT_GT(left[2], 200) << "camera canvas";
    const uint8_t* right = shot.At(180, 50);
    EXPECT_GT(right[0], 200) << "the camera's picture";
    EXPECT_LT(right[1], 40);
}

TEST_F(UiPixels, RawImageShowsTheCameraTargetPartItsUvRectNames) {
    // A camera draws a solid green picture into a texture; the raw image shows its right half.
    Object* camObj = Object::Create("Mirror Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 1, 0, 1);
    cam->targetTexture = Ref<RenderTexture>(RenderTexture::Create(64, 32));
    auto* raw = At(50, 20, 100, 60)->object()->AddComponent<RawImage>();
    raw->SetTexture(cam->targetTexture.get());
    raw->uvRect = Rect(0.5f, 0, 0.5f, 1);
    Draw();
    Draw();  // the texture is drawn by the camera before the overlay samples it either way
    // uvRect chooses which part of the texture is sampled and leaves the box alone: half the
    // picture still fills the full 100x60.
    EXPECT_EQ(LitBounds(), Rect(50, 20, 100, 60));
    EXPECT_GT(shot.At(100, 50)[1], 200);
}

TEST_F(Drawing, BestFitPicksTheLargestSizeThatFits) {
    auto* rt = Box(canvas, "label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 60});
    auto* text = rt->object()->AddComponent<Text>();
    text->resizeTextForBestFit = true;
    text->resizeTextMinSize = 8;
    text->resizeTextMaxSize = 200;
    text->SetText("Distance 1234 m");
    int fitted = text->resolvedFontSize();
    EXPECT_GT(fitted, 8);
    EXPECT_LT(fitted, 200);
    // Drawn at that size (not best fit) it fits; one larger does not.
    auto fits = [&](int size) {
        text->resizeTextForBestFit = false;
        text->fontSize = size;
        text->horizontalOverflow = HorizontalWrapMode::Overflow;
        text->verticalOverflow = VerticalWrapMode::Overflow;
        text->SetContentDirty();
        bool ok = text->preferredSize(0) <= 300 && text->preferredSize(1) <= 60;
        text->resizeTextForBestFit = true;
        text->horizontalOverflow = HorizontalWrapMode::Wrap;
        text->verticalOverflow = VerticalWrapMode::Truncate;
        return ok;
    };
    EXPECT_TRUE(fits(fitted));
    // Failing at one size more is what proves that the fitted size is the largest, not merely one
    // that fits.
    EXPECT_FALSE(fits(fitted + 1));
    // A larger box fits a larger size; a box too small for the minimum keeps the minimum.
    rt->SetSizeDelta({600, 120});
    // No SetContentDirty is needed after resizing the box: the fitted size must follow the new
    // size by itself.
    EXPECT_GT(text->resolvedFontSize(), fitted);
    rt->SetSizeDelta({10, 5});
    EXPECT_EQ(text->resolvedFontSize(), 8);
}

TEST_F(Drawing, TextAsksLayoutForItsSize) {
    auto* rt = Box(canvas, "label", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
    auto* text = rt->object()->AddComponent<Text>();
    text->fontSize = 20;
    text->SetText("Hi");
    float shortWidth = text->preferredSize(0);
    float oneLine = text->preferredSize(1);
    EXPECT_GT(shortWidth, 10);
    EXPECT_LT(shortWidth, 60);
    // Axis 0 is width and axis 1 is height. For a single line the minimum height is already the
    // preferred height.
    EXPECT_NEAR(text->minSize(1), oneLine, 0.5f);
    text->SetText("a much longer label that wraps in a narrow box");
    // The preferred width is that of the unwrapped text, so it can exceed the 100 wide box. The
    // preferred height does take the box's width into account, and therefore grows to several
    // lines.
    EXPECT_GT(text->preferredSize(0), 300);
    EXPECT_GT(text->preferredSize(1), oneLine * 3) << "wrapped to the box's width";
}

// ---- batching --------------------------------------------------------------------------------

TEST_F(Drawing, ImagesSharingATextureAndClipDrawInOneBatchWhereOrderAllows) {
    Sprite* a = Sprite::Create(Texture2D::Create(4, 4), {0, 0, 4, 4});
    Sprite* b = Sprite::Create(Texture2D::Create(4, 4), {0, 0, 4, 4});
    // Counts batches from the collected list without drawing, so this needs no GL. Layout runs
    // first so that the boxes moved between counts are up to date when collected.
    auto batches = [&] {
        LayoutRebuilder::Run();
        OverlayList list;
        ui_draw::Collect(nullptr, list);
        return list.batches.size();
    };
    std::vector<UiImage*> imgs;
    for (int i = 0; i < 8; ++i) {
        // Boxes 40 wide at steps of 50 leave gaps of 10, so no two overlap and their drawing order
        // can't be seen.
        auto* rt = Box(canvas, "img", {0, 0}, {0, 0}, {0, 0}, {float(i) * 50, 0}, {40, 40});
        imgs.push_back(rt->object()->AddComponent<UiImage>());
        imgs.back()->SetSprite(a);
    }
    EXPECT_EQ(batches(), 1u);
    // Alternating textures side by side: each texture still batches (nothing overlaps).
    for (int i = 1; i < 8; i += 2) imgs[size_t(i)]->SetSprite(b);
    EXPECT_EQ(batches(), 2u);
    // Stacked on each other, the order must show: one batch per change.
    for (UiImage* img : imgs) img->rectTransform()->SetAnchoredPosition({0, 0});
    // All eight now cover one another with textures a, b, a, b and so on. Merging the a images
    // would move some of them over or under a b image, so each one needs its own batch.
    EXPECT_EQ(batches(), 8u);
    // A mask splits the batch it clips.
    for (int i = 1; i < 8; i += 2) imgs[size_t(i)]->SetSprite(a);
    for (int i = 0; i < 8; ++i) imgs[size_t(i)]->rectTransform()->SetAnchoredPosition({float(i) * 50, 0});
    EXPECT_EQ(batches(), 1u);
    auto* viewport = Box(canvas, "viewport", {0, 0}, {0, 0}, {0, 0}, {0, 100}, {400, 100});
    viewport->object()->AddComponent<RectMask>();
    auto* inner = Box(viewport->object(), "inner", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {40, 40});
    inner->object()->AddComponent<UiImage>()->SetSprite(a);
    // The inner image uses the same texture as the row, so the clip alone causes the second batch.
    EXPECT_EQ(batches(), 2u);
    // Hidden things draw nothing.
    viewport->object()->SetActive(false);
    // Deactivating the viewport also hides the image inside it, leaving the row's single batch.
    EXPECT_EQ(batches(), 1u);
    for (UiImage* img : imgs) img->SetEnabled(false);
    EXPECT_EQ(batches(), 0u);
}

TEST_F(Drawing, ContentSpritesShareAnAtlasSoDifferentPicturesBatchTogether) {
    Sprite* a = Resources::Load<Sprite>("Sprites/UI/hud_icon_time");
    Sprite* b = Resources::Load<Sprite>("Sprites/UI/hud_icon_distance");
    ASSERT_TRUE(a && b && a->texture() && b->texture());
    for (int i = 0; i < 6; ++i) {
        auto* rt = Box(canvas, "icon", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {40, 40});  // stacked
        rt->object()->AddComponent<UiImage>()->SetSprite(i % 2 ? a : b);
    }
    LayoutRebuilder::Run();
    OverlayList list;
    ui_draw::Collect(nullptr, list);
    // Stacked alternating pictures would need six batches if each kept its own texture, as in the
    // test above. One batch means both were drawn from the same page.
    ASSERT_EQ(list.batches.size(), 1u);
    // The batch names the shared page, not the texture that the sprite was loaded with.
    EXPECT_NE(list.batches[0].texture, a->texture());
    // Each keeps its own part of the page.
    ASSERT_EQ(list.vertices.size(), 24u);
    // Four vertices for each of the six images, so index 0 belongs to the first icon and index 4
    // to the second, which shows the other sprite.
    EXPECT_NE(list.vertices[0].u, list.vertices[4].u);
    for (const DrawVertex& v : list.vertices) {
        EXPECT_GE(v.u, 0);
        EXPECT_LE(v.u, 1);
    }
}

}  // namespace
}  // namespace skarvel

namespace skarvel {
namespace {

// While the keys steer, the selected control wears a gold frame just outside its box; a pointer
// press takes the frame away (the selection itself stays).
TEST_F(UiPixels, TheKeysSelectionIsFramedUntilAPointerIsPressed) {
    auto* events = Object::Create("EventSystem")->AddComponent<EventSystem>();
    UiImage* img = Img(60, 30, 80, 40);
    img->SetColor(Color(0.1f, 0.1f, 0.3f, 1));
    auto* button = img->object()->AddComponent<Button>();
    // Without a transition the button leaves the image's dark colour as it is, so the frame is the
    // only change to look for.
    button->transition = SelectableTransition::None;
    Draw();
    // The image's own colour is about 26, 26, 77, far below the red and green limits, so it can't
    // pass for gold.
    auto gold = [&](int x, int y) { return shot.At(x, y)[0] > 200 && shot.At(x, y)[1] > 150 && shot.At(x, y)[2] < 80; };
    EXPECT_FALSE(gold(57, 50));

    // Selecting alone is not what this test relies on for the frame: the key press that follows
    // puts the event system into key navigation, which is asserted below.
    events->SetSelectedGameObject(button->object());
    Input::InjectKey(KeyCode::DownArrow, true);  // no neighbour below: the selection stays
    Draw();
    // Press and release go into separate frames, so each one is seen by an update.
    Input::InjectKey(KeyCode::DownArrow, false);
    Draw();
    ASSERT_TRUE(events->keyNavigation());
    // The box covers columns 60 to 139 and rows 30 to 69. Each probe is the fourth pixel outside
    // one side: 56 and 143 across, 26 and 73 up and down.
    for (auto [x, y] : {std::pair{56, 50}, {143, 50}, {100, 26}, {100, 73}}) EXPECT_TRUE(gold(x, y)) << x << "," << y;
    EXPECT_FALSE(gold(100, 50)) << "the control itself is not covered";

    // The press lands on empty screen, well away from the button, so any pointer press takes the
    // frame away, not just one on the control.
    Input::InjectMouseButton(0, true, {10, 10});
    Draw();
    Input::InjectMouseButton(0, false, {10, 10});
    Draw();
    EXPECT_FALSE(gold(56, 50));
}

}  // namespace
}  // namespace skarvel
