// The HUD and panel pictures: each sprite record finds the picture the build drew at the size its SVG
// declares, and nine-sliced pictures keep every detail out of the bands that stretch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/content/Fields.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/render/Sprite.h"

namespace skarvel {
namespace {

namespace fs = std::filesystem;

const std::string kSource = SKARVEL_SOURCE_DIR;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct UiSprite {
    std::string name;  // the record's file name without ".json", also the picture's name
    Json doc;
};

std::vector<UiSprite> UiSprites() {
    std::vector<UiSprite> out;
    for (auto& e : fs::directory_iterator(kSource + "/content/Sprites/UI")) {
        if (e.path().extension() != ".json") continue;
        out.push_back({e.path().stem().string(), Json::parse(ReadText(e.path()), nullptr, false)});
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

// The width and height the root <svg> element declares, in pixels.
bool DeclaredSize(const fs::path& svg, int& w, int& h) {
    std::string text = ReadText(svg);
    std::smatch root;
    if (!std::regex_search(text, root, std::regex("<svg[^>]*>"))) return false;
    std::string tag = root.str();
    std::smatch mw, mh;
    if (!std::regex_search(tag, mw, std::regex("\\swidth=\"(\\d+)\"")) ||
        !std::regex_search(tag, mh, std::regex("\\sheight=\"(\\d+)\"")))
        return false;
    w = std::atoi(mw[1].str().c_str());
    h = std::atoi(mh[1].str().c_str());
    return true;
}

class UiArt : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Reset();
        if (Resources::FindFile("Art/ui_button.png").empty())
            GTEST_SKIP() << "the art was not drawn in this build (no rsvg-convert)";
    }
    void TearDown() override { Engine::Reset(); }
};

TEST_F(UiArt, EveryRecordNamesAPictureDrawnAtItsDeclaredSize) {
    std::set<std::string> records;
    for (auto& s : UiSprites()) {
        SCOPED_TRACE(s.name);
        records.insert(s.name);
        ASSERT_TRUE(s.doc.is_object());
        EXPECT_EQ(s.doc.value("record", ""), "Sprite");
        EXPECT_EQ(s.doc.value("texture", ""), "Art/" + s.name + ".png");
        int w = 0, h = 0;
        ASSERT_TRUE(DeclaredSize(kSource + "/content/art/" + s.name + ".svg", w, h));

        std::string png = Resources::FindFile("Art/" + s.name + ".png");
        ASSERT_FALSE(png.empty());
        EXPECT_GT(fs::file_size(png), 0u);
        Image img;
        ASSERT_TRUE(Image::LoadPng(png, img));
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
        int opaque = 0;
        for (int i = 3; i < int(img.rgba.size()); i += 4) opaque += img.rgba[size_t(i)] > 0;
        EXPECT_GT(opaque, 0) << "the picture is empty";

        // The engine's own reading of the record agrees.
        Sprite* sprite = Resources::Load<Sprite>("Sprites/UI/" + s.name);
        ASSERT_NE(sprite, nullptr);
        ASSERT_NE(sprite->texture(), nullptr);
        EXPECT_EQ(sprite->texture()->width(), w);
        EXPECT_EQ(sprite->texture()->height(), h);
        EXPECT_GT(sprite->pixelsPerUnit, 0);
        EXPECT_TRUE(sprite->pivot.x >= 0 && sprite->pivot.x <= 1 && sprite->pivot.y >= 0 && sprite->pivot.y <= 1);

        if (auto b = s.doc.find("border"); b != s.doc.end()) {
            ASSERT_TRUE(b->is_array() && b->size() == 4);
            int left = (*b)[0], bottom = (*b)[1], right = (*b)[2], top = (*b)[3];
            EXPECT_TRUE(left >= 0 && bottom >= 0 && right >= 0 && top >= 0);
            // Something must be left in the middle to stretch.
            EXPECT_LT(left + right, w);
            EXPECT_LT(bottom + top, h);
        }
    }
    // No picture without its record.
    for (auto& e : fs::directory_iterator(kSource + "/content/art")) {
        std::string n = e.path().stem().string();
        if (e.path().extension() == ".svg" && (n.rfind("ui_", 0) == 0 || n.rfind("hud_", 0) == 0)) {
            EXPECT_TRUE(records.count(n)) << n << ".svg has no record in Sprites/UI";
        }
    }
}

// Stretching repeats the middle column and the middle row of a nine-sliced picture, so every
// column between the left and right borders must be alike, and every row between the top and bottom
// borders: a rounded corner or a highlight reaching into them would smear when stretched.
TEST_F(UiArt, NineSlicedPicturesStretchWithoutSmearing) {
    int sliced = 0;
    for (auto& s : UiSprites()) {
        auto b = s.doc.find("border");
        if (b == s.doc.end()) continue;
        SCOPED_TRACE(s.name);
        ++sliced;
        Image img;
        ASSERT_TRUE(Image::LoadPng(Resources::FindFile("Art/" + s.name + ".png"), img));
        int left = (*b)[0], bottom = (*b)[1], right = (*b)[2], top = (*b)[3];
        auto differs = [&](int x0, int y0, int x1, int y1) {
            const uint8_t *p = img.At(x0, y0), *q = img.At(x1, y1);
            for (int c = 0; c < 4; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 2) return true;
            return false;
        };
        int bad = 0;
        std::string first;
        auto note = [&](const std::string& what) {
            if (bad++ == 0) first = what;
        };
        for (int y = 0; y < img.height; ++y)
            for (int x = left + 1; x < img.width - right; ++x)
                if (differs(left, y, x, y)) {
                    note("row " + std::to_string(y) + " changes at x " + std::to_string(x));
                    break;
                }
        // Image rows run top-down; the top border is counted from the top edge.
        for (int x = 0; x < img.width; ++x)
            for (int y = top + 1; y < img.height - bottom; ++y)
                if (differs(x, top, x, y)) {
                    note("column " + std::to_string(x) + " changes at y " + std::to_string(y));
                    break;
                }
        EXPECT_EQ(bad, 0) << "lines that change inside the stretched band, first: " << first;
    }
    EXPECT_GT(sliced, 0);
}

}  // namespace
}  // namespace skarvel
