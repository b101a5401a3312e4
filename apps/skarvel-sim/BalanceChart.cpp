// The balance chart: one line per world, the lowest finishing upgrade level of each of its levels.
// Drawn with a small rasteriser and a 5x7 letter set of its own so it needs no fonts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "apps/skarvel-sim/Balance.h"
#include "engine/render/Image.h"

namespace skarvel::balance {

namespace {

using Rgb = std::array<uint8_t, 3>;

// Rows top-down, '#' lit. Letters are capitals; lower case draws the same.
const std::map<char, std::array<const char*, 7>>& Glyphs() {
    static const std::map<char, std::array<const char*, 7>> g = {
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
        {'3', {"#### ", "    #", "    #", " ### ", "    #", "    #", "#### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'6', {" ### ", "#    ", "#    ", "#### ", "#   #", "#   #", " ### "}},
        {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
        {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "    #", " ### "}},
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
        {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
        {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
        {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
        {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
        {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    };
    return g;
}

struct Canvas {
    Image image;
    Canvas(int w, int h, Rgb fill) {
        image.width = w;
        image.height = h;
        image.rgba.resize(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            image.rgba[i] = fill[0];
            image.rgba[i + 1] = fill[1];
            image.rgba[i + 2] = fill[2];
            image.rgba[i + 3] = 255;
        }
    }
    void Dot(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
        uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    void Rect(int x0, int y0, int x1, int y1, Rgb c) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Dot(x, y, c);
    }
    // A thick line: squares stamped along it.
    void Line(double x0, double y0, double x1, double y1, int thick, Rgb c) {
        const double len = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        const int steps = std::max(1, int(len));
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const int x = int(std::lround(x0 + (x1 - x0) * t)), y = int(std::lround(y0 + (y1 - y0) * t));
            Rect(x - thick / 2, y - thick / 2, x + thick / 2, y + thick / 2, c);
        }
    }
    void Disc(int cx, int cy, int r, Rgb c) {
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r) Dot(cx + x, cy + y, c);
    }
    // Text with its top-left corner at (x, y); returns its width.
    int Text(int x, int y, const std::string& s, int scale, Rgb c) {
        int cx = x;
        for (char ch : s) {
            const char key = char(std::toupper(static_cast<unsigned char>(ch)));
            auto it = Glyphs().find(key);
            if (it != Glyphs().end())
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (it->second[size_t(row)][col] == '#')
                            Rect(cx + col * scale, y + row * scale, cx + col * scale + scale - 1, y + row * scale + scale - 1, c);
            cx += 6 * scale;
        }
        return cx - x;
    }
};

}  // namespace

bool DrawCurves(const Report& report, int maxUpgrade, const std::string& path, std::string* error) {
    const Rgb paper{250, 246, 236}, ink{60, 44, 32}, grid{222, 214, 198}, none{190, 60, 50};
    const std::array<Rgb, 6> colours = {Rgb{46, 125, 50}, Rgb{30, 110, 190}, Rgb{200, 120, 20},
                                        Rgb{120, 70, 170}, Rgb{170, 60, 90}, Rgb{60, 60, 60}};
    size_t longest = 1;
    for (auto& [world, curve] : report.curves) longest = std::max(longest, curve.size());
    const int w = 1000, h = 620, left = 90, right = 220, top = 70, bottom = 80;
    Canvas canvas(w, h, paper);
    const int plotW = w - left - right, plotH = h - top - bottom;
    // Row maxUpgrade + 1 holds levels nobody finishes.
    const int rows = maxUpgrade + 1;
    auto X = [&](size_t i) { return left + (longest == 1 ? plotW / 2.0 : double(i) * plotW / double(longest - 1)); };
    auto Y = [&](int u) { return top + plotH - double(u - 1) * plotH / double(rows - 1); };

    canvas.Text(left, 22, "lowest finishing upgrade level per level", 3, ink);
    for (int u = 1; u <= rows; ++u) {
        const int y = int(Y(u));
        canvas.Line(left, y, left + plotW, y, 1, grid);
        const std::string label = u == rows ? "none" : std::to_string(u);
        canvas.Text(left - 12 - int(label.size()) * 12, y - 7, label, 2, u == rows ? none : ink);
    }
    for (size_t i = 0; i < longest; ++i) {
        const int x = int(X(i));
        canvas.Line(x, top, x, top + plotH, 1, grid);
        const std::string label = std::to_string(i + 1);
        canvas.Text(x - int(label.size()) * 6, top + plotH + 14, label, 2, ink);
    }
    canvas.Text(left + plotW / 2 - 150, h - 34, "level in its world", 2, ink);
    canvas.Line(left, top, left, top + plotH, 2, ink);
    canvas.Line(left, top + plotH, left + plotW, top + plotH, 2, ink);

    int legendY = top;
    for (size_t k = 0; k < report.curves.size(); ++k) {
        const auto& [world, curve] = report.curves[k];
        const Rgb c = colours[k % colours.size()];
        // Worlds on the same values would hide each other: each is nudged a little sideways.
        const double nudge = (double(k) - double(report.curves.size() - 1) / 2.0) * 4.0;
        for (size_t i = 0; i < curve.size(); ++i) {
            const int u = curve[i].second.value_or(rows);
            if (i + 1 < curve.size()) {
                const int next = curve[i + 1].second.value_or(rows);
                canvas.Line(X(i) + nudge, Y(u) + nudge, X(i + 1) + nudge, Y(next) + nudge, 4, c);
            }
        }
        for (size_t i = 0; i < curve.size(); ++i) {
            const int u = curve[i].second.value_or(rows);
            canvas.Disc(int(X(i) + nudge), int(Y(u) + nudge), 7, curve[i].second ? c : none);
        }
        canvas.Rect(w - right + 30, legendY + 2, w - right + 52, legendY + 12, c);
        canvas.Text(w - right + 62, legendY, world, 2, ink);
        legendY += 30;
    }
    return canvas.image.SavePng(path, error);
}

}  // namespace skarvel::balance
