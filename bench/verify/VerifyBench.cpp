// How long the server takes to check one best ride's ghost against its level.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/api/Verification.h"

namespace api = skarvel::backend::api;
using nlohmann::json;

namespace {

// Ground height at x, within 2.5 units of zero. Scene and Ghost both use it, so the ride follows
// the level's surface.
double Ground(double x) { return 2 * std::sin(x / 15) + std::sin(x / 4.3) * 0.5; }

// A 600 m level (400 units): hilly ground in pieces of 40 units with a point every half unit,
// denser than the game's levels.
json Scene() {
    json terrain = json::array();
    // Eleven pieces cover 440 units, so the ground continues past the finish at 402.
    for (int piece = 0; piece < 11; ++piece) {
        json points = json::array();
        // Points are relative to their piece. The 81st, at 40, coincides with the first point of
        // the next piece, which leaves no gap.
        for (int i = 0; i <= 80; ++i) points.push_back({i * 0.5, Ground(piece * 40 + i * 0.5)});
        terrain.push_back({{"name", "piece"}, {"position", {piece * 40.0, 0}},
                           {"components", {{{"type", "TerrainScript"}, {"points", points}}}}});
    }
    return {{"objects",
             {{{"name", "Terrain"}, {"children", terrain}},
              {{"name", "LevelManager"},
               {"components", {{{"type", "LevelManager"}, {"startPosition", {2.0, Ground(2) + 0.9}}}}},
               {"children", {{{"name", "Finish"}, {"position", {402.0, Ground(402)}}}}}}}}};
}

// A ride over the whole level at 6.7 units a second (60 s), written as the recorder writes it.
std::string Ghost(double& seconds) {
    std::string g = "GHO\x02\x05rusty";
    // Appends a 32-bit value with its lowest byte first: 200 becomes c8 00 00 00.
    auto le = [&](int32_t v) {
        for (int k = 0; k < 4; ++k) g.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff));
    };
    // Positions are whole hundredths of a unit, so 200 is the start at x = 2.0 and 40200 below is
    // the finish at 402.
    int64_t x = 200, y = static_cast<int64_t>((Ground(2) + 0.9) * 100);
    le(static_cast<int32_t>(x));
    le(static_cast<int32_t>(y));
    le(0);
    int frames = 0;
    while (x < 40200) {
        int64_t nx = x + 54, ny = static_cast<int64_t>((Ground(nx / 100.0) + 0.9) * 100);
        // The height change must fit one signed byte. Adding the clamped dy to y, not jumping to
        // ny, keeps y equal to what the written bytes add up to; any remainder goes into the next
        // step.
        int dy = static_cast<int>(std::clamp<int64_t>(ny - y, -127, 127));
        g += {4, 54, static_cast<char>(dy), 0};
        x = nx;
        y += dy;
        frames += 4;
    }
    // 741 steps of 4 frames make 2964 frames, or 59.28 s.
    seconds = frames * 0.02;
    return g;
}

}  // namespace

int main() {
    auto level = api::GeometryFromScene(Scene());
    double seconds = 0;
    std::string ghost = Ghost(seconds);
    api::RideClaim claim{"rusty", level->length, seconds, true};
    api::VerifySettings settings;
    // One untimed check first: a returned value is the reason for failure, and timing a rejected
    // ghost would not measure a full check.
    if (auto why = api::VerifyGhost(ghost, claim, &*level, settings)) {
        std::fprintf(stderr, "bench-verify: the bench ghost fails: %s\n", why->c_str());
        return 1;
    }
    std::vector<double> ms;
    for (int run = 0; run < 300; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        auto why = api::VerifyGhost(ghost, claim, &*level, settings);
        auto t1 = std::chrono::steady_clock::now();
        if (why) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("level %lld m, %zu ground segments, ghost %zu bytes (%.1f s)\n", static_cast<long long>(level->length),
                level->ground.size(), ghost.size(), seconds);
    std::printf("figure server.verify_ms %.3f ms\n", ms[ms.size() / 2]);
    // Of 300 sorted times this takes index 297; the median above is index 150.
    std::printf("figure server.verify_p99_ms %.3f ms\n", ms[ms.size() * 99 / 100]);
    return 0;
}
