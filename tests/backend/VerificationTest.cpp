// The ghost check behind ranked rides: real recordings pass, forged ones fail with their reason.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "backend/api/Verification.h"

namespace api = skarvel::backend::api;
using nlohmann::json;

namespace {

// A file that cannot be opened gives an empty string instead of an error; Geometry relies on that
// to report the level by name.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Uses EXPECT because ASSERT needs a function returning void. After a failure the test therefore
// goes on with an empty geometry.
api::LevelGeometry Geometry(const std::string& level) {
    std::string scene = Slurp(std::string(SKARVEL_BINARY_DIR) + "/content/scenes/" + level + ".json");
    EXPECT_FALSE(scene.empty()) << "no built scene for " << level;
    // Parsing empty text would throw, so "{}" stands in and the expectation above stays the
    // reported cause.
    auto g = api::GeometryFromScene(json::parse(scene.empty() ? "{}" : scene));
    EXPECT_TRUE(g) << level;
    return g.value_or(api::LevelGeometry{});
}

struct Recorded {
    std::string level, ghost;
    api::RideClaim claim;
};

// Rides recorded by skarvel-sim with its "auto" pilot, one per level, with what the game reported.
std::vector<Recorded> Rides() {
    const std::string dir = std::string(SKARVEL_SOURCE_DIR) + "/tests/fixtures/ghost/rides/";
    std::vector<Recorded> out;
    // The order in rides.json matters: the tests below pick rides by index, 0 for a finished one
    // and 2 for a crash.
    for (const json& r : json::parse(Slurp(dir + "rides.json"))) {
        Recorded rec;
        rec.level = r["level"];
        rec.ghost = Slurp(dir + rec.level + ".ghost");
        // Filled by position, so the order must follow the fields of RideClaim.
        rec.claim = {r["vehicle"], r["distance"], r["time"], r["finished"]};
        out.push_back(rec);
    }
    return out;
}

// A ghost taken apart into its header and samples, to be forged and put back together.
struct Forge {
    std::string header;
    std::vector<std::array<int, 4>> samples;
    // Needs a readable ghost, as the result is used unchecked. The samples are the tail of the
    // file at one byte per value, so the header is whatever precedes them: 1000 bytes with 960
    // values leave a header of 40 bytes and 240 samples.
    explicit Forge(const std::string& bytes) {
        auto t = api::ReadGhost(bytes);
        header = bytes.substr(0, bytes.size() - t->samples.size());
        for (size_t k = 0; k < t->samples.size(); k += 4)
            samples.push_back({t->samples[k], t->samples[k + 1], t->samples[k + 2], t->samples[k + 3]});
    }
    // Each value goes out as its low byte, so -127 is written as 0x81.
    std::string bytes() const {
        std::string out = header;
        for (const auto& s : samples)
            for (int v : s) out.push_back(static_cast<char>(v));
        return out;
    }
};

}  // namespace

TEST(Verification, RecordedRidesPassOnTheirOwnLevel) {
    api::VerifySettings s;
    auto rides = Rides();
    // The forest and test levels, then the first level of the oil field, winter and the farm
    // (oil pools, ledges and bridges over dips in the ground).
    ASSERT_EQ(rides.size(), 8u);
    for (const auto& r : rides) {
        api::LevelGeometry g = Geometry(r.level);
        EXPECT_GT(g.ground.size(), 10u) << r.level;
        // VerifyGhost returns nothing for a ride that passes and the reason for one that fails.
        EXPECT_EQ(api::VerifyGhost(r.ghost, r.claim, &g, s), std::nullopt) << r.level;
    }
    // The same ghost proves nothing on another level's ground.
    api::LevelGeometry other = Geometry("test_flat");
    // Any reason will do here, so only its presence is checked.
    EXPECT_TRUE(api::VerifyGhost(rides[0].ghost, rides[0].claim, &other, s));
}

TEST(Verification, ForgedGhostsFailWithTheirReason) {
    const Recorded ride = Rides()[0];  // forest01, finished
    const api::LevelGeometry g = Geometry(ride.level);
    const api::VerifySettings s;
    // Taken from the untouched ride; it is a valid index in every case because each case edits a
    // fresh copy.
    const size_t mid = Forge(ride.ghost).samples.size() / 2;
    struct Case {
        const char* name;
        std::function<void(Forge&, api::RideClaim&)> forge;
        const char* reason;
    };
    // Each entry changes the ghost, the claim or both, and names the one reason expected for it.
    const std::vector<Case> cases = {
        {"a one-step jump", [&](Forge& f, auto&) { f.samples.insert(f.samples.begin() + mid, {1, 127, 0, 0}); },
         "teleport"},
        {"a burst of speed",
         [&](Forge& f, auto&) {
             // Overwrites the first 30 samples in place, so the number of samples stays the same.
             for (size_t k = 0; k < 30; ++k) f.samples[k] = {2, 127, 0, 0};  // along the flat start
         },
         "too fast"},
        {"through the ground",
         [&](Forge& f, auto&) {
             // The ride drops by 2 * 127 and later climbs by the same amount, so the rest keeps
             // its own height. The index mid + 6 counts the two samples just inserted, which
             // leaves four recorded ones in the lowered stretch.
             f.samples.insert(f.samples.begin() + mid, {{4, 0, -127, 0}, {4, 0, -127, 0}});
             f.samples.insert(f.samples.begin() + mid + 6, {{4, 0, 127, 0}, {4, 0, 127, 0}});
         },
         "through the ground"},
        {"cut short", [&](Forge& f, auto&) { f.samples.resize(mid); }, "too short for the reported distance"},
        {"a quicker time reported", [&](Forge&, api::RideClaim& c) { c.time -= 5; }, "time mismatch"},
        {"a slower time reported", [&](Forge&, api::RideClaim& c) { c.time += 5; }, "time mismatch"},
        {"another vehicle", [&](Forge&, api::RideClaim& c) { c.vehicle = "buggy"; }, "wrong vehicle"},
        {"a crash reported as a finish further on",
         [&](Forge& f, api::RideClaim& c) {
             // The same cut as in "cut short", but the claim is lowered too, so that half a ride
             // already goes beyond it and the opposite reason is due.
             f.samples.resize(mid);
             c.distance = 200;
         },
         "longer than the reported distance"},
        {"samples closer than the recorder writes them",
         [&](Forge& f, auto&) { f.samples.insert(f.samples.begin() + mid, {2, 10, 0, 0}); }, "breaks the recording rule"},
        {"a frame count of zero", [&](Forge& f, auto&) { f.samples[mid][0] = 0; }, "broken samples"},
        {"another start",
         [&](Forge& f, auto&) { f.header[f.header.size() - 11] = 0x40; },  // origin x + 163.84 units
         "starts away from the start"},
    };
    for (const Case& c : cases) {
        Forge f(ride.ghost);
        api::RideClaim claim = ride.claim;
        c.forge(f, claim);
        // A forgery that slips through shows up as "passed" next to the reason that was expected.
        EXPECT_EQ(api::VerifyGhost(f.bytes(), claim, &g, s).value_or("passed"), c.reason) << c.name;
    }
    // One extra byte leaves a tail that no longer divides into samples of four.
    EXPECT_EQ(api::VerifyGhost(ride.ghost + "x", ride.claim, &g, s), "broken samples");
    EXPECT_EQ(api::VerifyGhost("GHO\x01", ride.claim, &g, s), "not a ghost file");
    // An unfinished ride claimed as finished must end at the finish.
    const Recorded crash = Rides()[2];
    api::LevelGeometry flat = Geometry(crash.level);
    api::RideClaim claim = crash.claim;
    // Only the flag changes; the ghost, distance and time stay as recorded.
    claim.finished = true;
    EXPECT_EQ(api::VerifyGhost(crash.ghost, claim, &flat, s), "not at the finish");
}

// Ghost, claim and ground stay the same throughout, so the limit alone turns the verdict from a
// failure into a pass.
TEST(Verification, SpeedEnvelopeIsPerVehicle) {
    const Recorded ride = Rides()[0];
    const api::LevelGeometry g = Geometry(ride.level);
    api::VerifySettings s;
    // The key must be the vehicle of ride 0, or the limit would not apply to it.
    s.vehicleSpeeds["rusty"] = 6;  // slower than the recording
    EXPECT_EQ(api::VerifyGhost(ride.ghost, ride.claim, &g, s), "too fast");
    s.vehicleSpeeds["rusty"] = 12;
    EXPECT_EQ(api::VerifyGhost(ride.ghost, ride.claim, &g, s), std::nullopt);
}

TEST(Verification, GroundIsTheLowestSurfaceOverX) {
    // Positions add up from parent to child: "a" is shifted by (10, 1), so its ground lies at
    // height 1 from x = 10 to 20 and at 6 from 20 to 30. The roof lies at -9, below both, and
    // would win as the lowest surface if ceilings counted.
    json scene = json::parse(R"({"objects": [
      {"name": "Terrain", "position": [10, 0], "children": [
        {"name": "a", "position": [0, 1], "components": [{"type": "TerrainScript", "points": [[0, 0], [10, 0], [10, 5], [20, 5]]}]},
        {"name": "roof", "components": [{"type": "TerrainScript", "ceiling": true, "points": [[0, -9], [40, -9]]}]}]},
      {"name": "LevelManager", "components": [{"type": "LevelManager", "startPosition": [12, 2]}],
       "children": [{"name": "Finish", "position": [28, 6]}]}]})");
    auto g = api::GeometryFromScene(scene);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->length, 24);  // (28 - 12) * 1.5
    EXPECT_DOUBLE_EQ(*g->groundAt(15), 1);
    EXPECT_DOUBLE_EQ(*g->groundAt(25), 6);
    // Heights 1 and 6 meet at this x, and the lower one is the answer.
    EXPECT_DOUBLE_EQ(*g->groundAt(20), 1);  // the foot of the step
    // x = 5 lies left of the first terrain point at 10.
    EXPECT_FALSE(g->groundAt(5));           // no ground: nothing to sink into; the ceiling is no ground
    // A scene without a terrain, start or finish gives no geometry at all.
    EXPECT_FALSE(api::GeometryFromScene(json::parse(R"({"objects": []})")));
}
