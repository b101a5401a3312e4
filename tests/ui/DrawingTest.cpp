#include "UiFixture.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"

namespace skarvel {
namespace {

using Drawing = UiFixture;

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
    auto* img = o->transform().Find("bar")->object()->GetComponent<Image>();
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
    text->SetDrawDirty(false);
    uint64_t passes = LayoutRebuilder::passCount();
    text->SetText("Speed");
    EXPECT_TRUE(text->drawDirty());
    LayoutRebuilder::Run();
    EXPECT_GT(LayoutRebuilder::passCount(), passes);
    text->SetDrawDirty(false);
    text->SetText("Speed");  // unchanged: nothing to redo
    EXPECT_FALSE(text->drawDirty());
}

}  // namespace
}  // namespace skarvel
