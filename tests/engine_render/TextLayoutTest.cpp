// Text layout: font choice along the language's stack, shaping, the glyph atlas, line breaking,
// best fit, and pictures of labels compared with stored ones and with HarfBuzz drawn directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <array>
#include <set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/render/Image.h"
#include "engine/render/TextLayout.h"
#include "engine/render/TextMesh.h"

namespace skarvel {
namespace {

using gl::FontLibrary;
using gl::FontAtlas;

std::string FaceName(gl::FontId id) {
    const auto& f = FontLibrary::Get().face(id);
    return std::filesystem::path(f.file).filename().string() + "#" + std::to_string(f.index);
}

std::string Utf8(const std::vector<uint32_t>& cps, uint32_t begin, uint32_t end) {
    std::string s;
    for (uint32_t i = begin; i < end; ++i) {
        uint32_t c = cps[i];
        if (c < 0x80) s += char(c);
        else if (c < 0x800) s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
        else
            s += char(0xF0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3F)), s += char(0x80 | ((c >> 6) & 0x3F)),
                s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::vector<std::string> Lines(const TextLayout& l) {
    std::vector<std::string> out;
    for (const auto& line : l.lines()) out.push_back(Utf8(l.codepoints(), line.begin, line.end));
    return out;
}

float Width(const std::string& text, float size, const std::string& lang = "en") {
    TextLayout l;
    TextStyle s;
    s.fontSize = size;
    s.language = lang;
    l.Layout(text, s, {});
    return l.width();
}

// Coverage drawn black on white, blended as the device blends glyphs of one colour.
void Blend(Image& img, int x, int y, uint8_t coverage) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
    uint8_t* p = &img.rgba[(size_t(y) * size_t(img.width) + size_t(x)) * 4];
    int v = p[0] * (255 - coverage) / 255;
    p[0] = p[1] = p[2] = uint8_t(v);
}

Image Blank(int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.assign(size_t(w) * size_t(h) * 4, 255);
    return img;
}

// What a screen label draws: each quad copies its atlas texels one to one (the layout snaps glyphs
// to whole pixels).
Image Draw(const TextLayout& l, int w, int h) {
    Image img = Blank(w, h);
    const int size = FontAtlas::kPageSize;
    for (const auto& q : l.quads()) {
        const auto& page = FontAtlas::Shared().page(q.page);
        int ax = int(std::lround(q.u0 * size)), ay = int(std::lround(q.v0 * size));
        int qw = int(q.x1 - q.x0), qh = int(q.y1 - q.y0);
        for (int j = 0; j < qh; ++j)
            for (int i = 0; i < qw; ++i)
                Blend(img, int(q.x0) + i, h - 1 - (int(q.y0) + j), page.pixels[size_t(ay + j) * size + size_t(ax + i)]);
    }
    return img;
}

void ExpectPictureLike(const Image& shot, const std::string& name) {
    std::string path = std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/render/" + name + ".png";
    std::string out = std::string(SKARVEL_BINARY_DIR) + "/test-output/render/" + name + ".png";
    shot.SavePng(out);
    if (std::getenv("SKARVEL_UPDATE_GOLDEN")) {
        ASSERT_TRUE(shot.SavePng(path));
        return;
    }
    Image golden;
    std::string error;
    ASSERT_TRUE(Image::LoadPng(path, golden, &error)) << error << " (run with SKARVEL_UPDATE_GOLDEN=1 to make it)";
    ImageDifference d = CompareImages(shot, golden, 16);
    ASSERT_TRUE(d.sameSize);
    EXPECT_LT(d.differingPixels, shot.width * shot.height / 200) << "see " << out;
    EXPECT_LT(d.meanDifference, 1.0) << "see " << out;
}

TEST(TextLayout, EachRunTakesTheFirstFaceOfTheStackThatHasItsCharacters) {
    const std::string sans = "NotoSans-Regular.ttf#0", deva = "NotoSansDevanagari-Regular.ttf#0";
    struct Case {
        const char* text;
        const char* language;
        std::vector<std::string> faces;
    } cases[] = {
        {"Top speed 120", "en", {sans}},
        {"किताब वर्ष स्पीड", "hi", {deva}},
        // A Hindi label with a Latin nick: the space stays with the Devanagari run.
        {"नमस्ते Ravi!", "hi", {deva, sans}},
        // Latin digits stay in the Japanese run; Latin letters go to the Latin face.
        {"スコア 120点 ランクA", "ja", {"NotoSansCJK-Regular.ttc#0", sans}},
        {"骨", "ja", {"NotoSansCJK-Regular.ttc#0"}},
        {"骨", "zh-Hans", {"NotoSansCJK-Regular.ttc#2"}},
        {"骨", "zh-Hant", {"NotoSansCJK-Regular.ttc#3"}},
        // Han in a language that is not a CJK one: the Japanese face.
        {"骨 bone", "en", {"NotoSansCJK-Regular.ttc#0", sans}},
        // One face, but shaped as two scripts.
        {"Привет Γειά", "ru", {sans, sans}},
    };
    for (const auto& c : cases) {
        TextLayout l;
        TextStyle s;
        s.language = c.language;
        l.Layout(c.text, s, {});
        std::vector<std::string> faces;
        for (const auto& r : l.runs()) faces.push_back(FaceName(r.font));
        EXPECT_EQ(faces, c.faces) << c.text;
        EXPECT_FALSE(l.missingGlyphs()) << c.text;
        for (const auto& g : l.glyphs()) EXPECT_NE(g.glyph, 0u) << c.text;
    }

    // The face choice matters: the Simplified and Traditional forms of 骨 are different glyphs.
    TextLayout sc, tc;
    TextStyle s;
    s.language = "zh-Hans";
    sc.Layout("骨直", s, {});
    s.language = "zh-Hant";
    tc.Layout("骨直", s, {});
    ASSERT_EQ(sc.glyphs().size(), 2u);
    ASSERT_EQ(tc.glyphs().size(), 2u);
    EXPECT_NE(sc.glyphs()[0].glyph, tc.glyphs()[0].glyph);

    // A character no face has is reported, not hidden.
    TextLayout none;
    none.Layout("a\U0010FFFD", TextStyle{}, {});
    EXPECT_TRUE(none.missingGlyphs());
}

TEST(TextLayout, AnUnreadableFontFileIsReportedAndTheStackStillDraws) {
    Log::Capture log;
    TextStyle s;
    s.font = std::string(SKARVEL_BINARY_DIR) + "/no-such-font.ttf";
    TextLayout l;
    l.Layout("Garage", s, {});
    EXPECT_TRUE(log.Contains("cannot read font"));
    ASSERT_EQ(l.runs().size(), 1u);
    EXPECT_EQ(FaceName(l.runs()[0].font), "NotoSans-Regular.ttf#0");
    EXPECT_EQ(l.quads().size(), 6u);
}

TEST(TextLayout, DevanagariIsShapedIntoConjunctsRephAndReorderedVowelSigns) {
    struct Case {
        const char* word;
        size_t codepoints, glyphs;
    } cases[] = {
        {"किताब", 5, 5},  // the vowel sign I is drawn before KA
        {"वर्ष", 4, 3},    // RA + VIRAMA becomes a reph over SSA
        {"स्पीड", 5, 3},   // SA + VIRAMA + PA becomes one conjunct
    };
    for (const auto& c : cases) {
        TextLayout l;
        TextStyle s;
        s.language = "hi";
        l.Layout(c.word, s, {});
        EXPECT_EQ(l.codepoints().size(), c.codepoints) << c.word;
        EXPECT_EQ(l.glyphs().size(), c.glyphs) << c.word;
    }
    TextLayout ki;
    TextStyle s;
    s.language = "hi";
    ki.Layout("कि", s, {});
    ASSERT_EQ(ki.glyphs().size(), 2u);
    const auto& deva = FontLibrary::Get().face(ki.glyphs()[0].font);
    FT_UInt ka = FT_Get_Char_Index(deva.ft, 0x0915);
    EXPECT_NE(ki.glyphs()[0].glyph, ka);
    EXPECT_EQ(ki.glyphs()[1].glyph, ka);
}

TEST(TextLayout, AtlasAddsGlyphsOnDemandReusesThemAndOpensPagesWhenFull) {
    FontAtlas& atlas = FontAtlas::Shared();
    atlas.Clear();
    const std::string paragraph = "今日は晴れています。新しいコースで最高記録を目指しましょう。燃料に気をつけて、坂道では速度を落としてください。";
    TextLayout l;
    TextStyle s;
    s.language = "ja";
    s.fontSize = 24;
    l.Layout(paragraph, s, {});
    std::set<uint32_t> distinct;
    for (const auto& g : l.glyphs()) distinct.insert(g.glyph);
    EXPECT_EQ(atlas.glyphCount(), distinct.size());
    ASSERT_EQ(atlas.pageCount(), 1u);
    uint64_t generation = atlas.page(0).generation;

    // Laid out again: nothing is rendered or changed.
    l.Layout(paragraph, s, {});
    EXPECT_EQ(atlas.glyphCount(), distinct.size());
    EXPECT_EQ(atlas.page(0).generation, generation);

    // One new glyph after an upload: only its rectangle is to be uploaded.
    atlas.TakeDirty(0);
    l.Layout("龍", s, {});
    ASSERT_EQ(l.quads().size(), 1u);
    const auto& p = atlas.page(0);
    const auto& q = l.quads()[0];
    EXPECT_EQ(p.dirtyX1 - p.dirtyX0, int(q.x1 - q.x0));
    EXPECT_EQ(p.dirtyY1 - p.dirtyY0, int(q.y1 - q.y0));
    EXPECT_EQ(p.dirtyX0, int(std::lround(q.u0 * FontAtlas::kPageSize)));

    // Large glyphs fill the first page; later ones go to a new page and keep their places.
    s.fontSize = 200;
    l.Layout(paragraph, s, {});
    EXPECT_GE(atlas.pageCount(), 2u);
    std::set<uint16_t> pages;
    for (const auto& quad : l.quads()) pages.insert(quad.page);
    EXPECT_GE(pages.size(), 2u);
    std::vector<GlyphQuad> before = l.quads();
    l.Layout(paragraph, s, {});
    ASSERT_EQ(l.quads().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(l.quads()[i].page, before[i].page);
        EXPECT_EQ(l.quads()[i].u0, before[i].u0);
    }
    atlas.Clear();
}

TEST(TextLayout, WrapsAtSpacesAndBetweenCjkCharacters) {
    const float one = Width("one", 20), oneTwo = Width("one two", 20), all = Width("one two three", 20);
    struct Case {
        const char* text;
        const char* language;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one two three", "en", all + 1, {"one two three"}},
        {"one two three", "en", oneTwo + 1, {"one two ", "three"}},
        {"one two three", "en", one + 1, {"one ", "two ", "three"}},
        // A word wider than the rectangle stays whole on its own line.
        {"one two three", "en", 2, {"one ", "two ", "three"}},
        {"one\ntwo three", "en", all + 1, {"one", "two three"}},
        {"今日はいい天気", "ja", Width("今日は", 20, "ja") + 1, {"今日は", "いい天", "気"}},
        // The full stop never starts a line; it stays with the character before it.
        {"今日は。いい", "ja", Width("今日は", 20, "ja") + 1, {"今日", "は。い", "い"}},
        {"नमस्ते दोस्त", "hi", Width("नमस्ते", 20, "hi") + 1, {"नमस्ते ", "दोस्त"}},
    };
    for (const auto& c : cases) {
        TextLayout l;
        TextStyle s;
        s.fontSize = 20;
        s.language = c.language;
        s.wrap = true;
        l.Layout(c.text, s, {0, 0, c.width, 500});
        EXPECT_EQ(Lines(l), c.lines) << c.text << " in " << c.width;
    }
}

TEST(TextLayout, BestFitTakesTheLargestSizeThatFits) {
    const std::string text = "Collect every coin on the hill";
    struct Case {
        float width, height;
        bool wrap;
    } cases[] = {{400, 40, false}, {200, 80, true}, {120, 200, true}, {1000, 1000, true}};
    for (const auto& c : cases) {
        TextStyle s;
        s.bestFit = true;
        s.minSize = 8;
        s.maxSize = 60;
        s.wrap = c.wrap;
        TextLayout l;
        l.Layout(text, s, {0, 0, c.width, c.height});
        EXPECT_TRUE(l.fits()) << c.width;
        EXPECT_LE(l.width(), c.width);
        EXPECT_LE(l.height(), c.height + 0.01f);
        if (l.fontSize() < s.maxSize) {
            TextLayout bigger;
            TextStyle b = s;
            b.bestFit = false;
            b.fontSize = l.fontSize() + 1;
            bigger.Layout(text, b, {0, 0, c.width, c.height});
            EXPECT_FALSE(bigger.fits()) << c.width << ": " << l.fontSize() << " was not the largest";
        } else {
            EXPECT_EQ(c.width, 1000);
        }
    }
    // Nothing fits: the smallest size, reported as not fitting.
    TextStyle s;
    s.bestFit = true;
    s.minSize = 12;
    s.maxSize = 30;
    TextLayout l;
    l.Layout(text, s, {0, 0, 20, 5});
    EXPECT_EQ(l.fontSize(), 12);
    EXPECT_FALSE(l.fits());
}

TEST(TextLayout, AlignsInTheRectangleAndTruncatesWhatOverflows) {
    const TextRect rect{10, 20, 300, 100};
    auto extent = [](const TextLayout& l) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const auto& q : l.quads()) x0 = std::min(x0, q.x0), x1 = std::max(x1, q.x1), y0 = std::min(y0, q.y0), y1 = std::max(y1, q.y1);
        return std::array<float, 4>{x0, x1, y0, y1};
    };
    TextStyle s;
    s.fontSize = 20;
    TextLayout left, right, centre;
    left.Layout("Garage", s, rect);
    s.hAlign = TextHAlign::Right;
    s.vAlign = TextVAlign::Bottom;
    right.Layout("Garage", s, rect);
    s.hAlign = TextHAlign::Center;
    s.vAlign = TextVAlign::Middle;
    centre.Layout("Garage", s, rect);
    auto l = extent(left), r = extent(right), c = extent(centre);
    EXPECT_NEAR(l[0], rect.x, 3);
    EXPECT_NEAR(r[1], rect.x + rect.width, 3);
    EXPECT_NEAR((c[0] + c[1]) * 0.5f, rect.x + rect.width * 0.5f, 2);
    EXPECT_LE(l[3], rect.y + rect.height);
    EXPECT_GT(l[3], rect.y + rect.height - 10);
    EXPECT_GE(r[2], rect.y - 1);
    EXPECT_LT(r[2], rect.y + 10);
    EXPECT_NEAR((c[2] + c[3]) * 0.5f, rect.y + rect.height * 0.5f, 6);

    // Three lines where two fit: Truncate drops the third, Overflow keeps it.
    TextStyle t;
    t.fontSize = 20;
    TextLayout probe;
    probe.Layout("a\nb", t, {});
    TextRect two{0, 0, 300, probe.height() + 1};
    TextLayout over, cut;
    over.Layout("one\ntwo\nthree", t, two);
    t.overflow = TextOverflow::Truncate;
    cut.Layout("one\ntwo\nthree", t, two);
    EXPECT_EQ(over.lines().size(), 3u);
    EXPECT_FALSE(over.fits());
    EXPECT_EQ(Lines(cut), (std::vector<std::string>{"one", "two"}));
    // And glyphs past the right edge of an unwrapped line.
    TextLayout narrow;
    narrow.Layout("Leaderboard", t, {0, 0, Width("Lead", 20), 100});
    EXPECT_LT(narrow.quads().size(), 11u);
    EXPECT_GE(narrow.quads().size(), 3u);
    for (const auto& q : narrow.quads()) EXPECT_LE(q.x1, Width("Lead", 20) + 0.5f);
}

TEST(TextLayout, BlockLaysOutAgainOnlyWhenSomethingChanged) {
    TextBlock b;
    b.SetText("Hello");
    b.SetFontSize(20);
    b.SetRect({0, 0, 200, 40});
    const TextLayout* first = &b.layout();
    size_t quads = first->quads().size();
    const float* data = &first->quads()[0].x0;
    b.SetText("Hello");
    EXPECT_EQ(&b.layout().quads()[0].x0, data);
    b.SetText("Hello there");
    EXPECT_GT(b.layout().quads().size(), quads);
    // The language of a block that names none follows the default text language.
    b.SetText("骨");
    SetDefaultTextLanguage("zh-Hans");
    EXPECT_EQ(FaceName(b.layout().runs()[0].font), "NotoSansCJK-Regular.ttc#2");
    SetDefaultTextLanguage("zh-Hant");
    EXPECT_EQ(FaceName(b.layout().runs()[0].font), "NotoSansCJK-Regular.ttc#3");
    SetDefaultTextLanguage("en");
}

// Culling and depth sorting use the rectangle, so it must hold what is drawn (full-width CJK
// characters are much wider than an average Latin letter).
TEST(TextLayout, WorldTextRectangleHoldsItsGlyphs) {
    Engine::Reset();
    struct Case {
        const char* text;
        TextAnchor anchor;
    } cases[] = {{"燃料満タン", TextAnchor::LowerRight}, {"Go!\nFinish line", TextAnchor::UpperLeft},
                 {"वर्ष", TextAnchor::MiddleCenter}};
    for (const auto& c : cases) {
        auto* t = Object::Create("sign")->AddComponent<TextMesh>();
        t->text = c.text;
        t->anchor = c.anchor;
        t->language = "ja";
        DrawList list;
        t->CollectDrawItems(list, DrawView());
        ASSERT_FALSE(list.vertices.empty()) << c.text;
        Vector4 r = t->localRect();
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const auto& v : list.vertices) x0 = std::min(x0, v.px), x1 = std::max(x1, v.px), y0 = std::min(y0, v.py), y1 = std::max(y1, v.py);
        const float slack = 0.08f * t->lineHeight();
        EXPECT_GE(x0, r.x - slack) << c.text;
        EXPECT_LE(x1, r.x + r.z + slack) << c.text;
        EXPECT_GE(y0, r.y - slack) << c.text;
        EXPECT_LE(y1, r.y + r.w + slack) << c.text;
        EXPECT_GT(x1 - x0, 0.8f * r.z) << c.text;
    }
    Engine::Reset();
}

// One label per script, drawn from the atlas as a screen label draws it.
TEST(TextLayout, LabelPictures) {
    struct Case {
        const char* name;
        const char* language;
        const char* text;
    } cases[] = {
        {"label-ja", "ja", "ようこそ、ドライバー！ 記録 120m"},
        {"label-zh-Hans", "zh-Hans", "欢迎回来，车手！ 记录 120m"},
        {"label-hi", "hi", "किताब वर्ष स्पीड Ravi"},
    };
    for (const auto& c : cases) {
        TextStyle s;
        s.language = c.language;
        s.fontSize = 22;
        s.hAlign = TextHAlign::Center;
        s.vAlign = TextVAlign::Middle;
        TextLayout l;
        l.Layout(c.text, s, {0, 0, 360, 40});
        EXPECT_FALSE(l.missingGlyphs()) << c.name;
        ExpectPictureLike(Draw(l, 360, 40), c.name);
    }
}

// Our Hindi against HarfBuzz and FreeType used directly on the same font at the same size.
TEST(TextLayout, HindiMatchesHarfBuzzDrawnDirectly) {
    const char* text = "किताब वर्ष स्पीड";
    const int px = 30, w = 300, h = 50;
    TextStyle s;
    s.language = "hi";
    s.fontSize = px;
    TextLayout l;
    l.Layout(text, s, {0, 0, float(w), float(h)});
    Image ours = Draw(l, w, h);

    std::string file = FontLibrary::FindFontFile("NotoSansDevanagari-Regular.ttf");
    ASSERT_FALSE(file.empty());
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, px);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text, -1, 0, -1);
    hb_buffer_set_script(buf, HB_SCRIPT_DEVANAGARI);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_language(buf, hb_language_from_string("hi", -1));
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    Image ref = Blank(w, h);
    // Baseline below the top by the ascender, as a top-aligned label puts it (y down here).
    int baseline = h - int(std::lround(h - double(face->ascender) * px / face->units_per_EM));
    int64_t pen = 0;
    for (unsigned i = 0; i < n; ++i) {
        ASSERT_EQ(FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_RENDER), 0);
        FT_GlyphSlot g = face->glyph;
        int gx = int(std::lround(double(pen + pos[i].x_offset) / 64.0)) + g->bitmap_left;
        int gy = baseline - int(std::lround(pos[i].y_offset / 64.0)) - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned c = 0; c < g->bitmap.width; ++c)
                Blend(ref, gx + int(c), gy + int(r), g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + c]);
        pen += pos[i].x_advance;
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    FT_Done_FreeType(lib);

    ours.SavePng(std::string(SKARVEL_BINARY_DIR) + "/test-output/render/hindi-ours.png");
    ref.SavePng(std::string(SKARVEL_BINARY_DIR) + "/test-output/render/hindi-harfbuzz.png");
    // Pen positions may round to the neighbouring pixel (HarfBuzz's FreeType bridge rounds each
    // advance to 1/64 px): a pixel counts as wrong only when no pixel beside it on its row matches.
    auto unmatched = [](const Image& a, const Image& b) {
        int64_t bad = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                bool ok = false;
                for (int dx = -1; dx <= 1 && !ok; ++dx) {
                    int bx = std::clamp(x + dx, 0, b.width - 1);
                    ok = std::abs(int(a.At(x, y)[0]) - int(b.At(bx, y)[0])) <= 24;
                }
                bad += !ok;
            }
        return bad;
    };
    ASSERT_EQ(ours.width, ref.width);
    ASSERT_EQ(ours.height, ref.height);
    EXPECT_LT(unmatched(ours, ref), w * h / 1000);
    EXPECT_LT(unmatched(ref, ours), w * h / 1000);
    EXPECT_LT(CompareImages(ours, ref, 24).meanDifference, 2.0);
    // Something was drawn at all.
    int64_t inked = 0;
    for (size_t i = 0; i < ours.rgba.size(); i += 4) inked += ours.rgba[i] < 128;
    EXPECT_GT(inked, 300);
}

}  // namespace
}  // namespace skarvel
