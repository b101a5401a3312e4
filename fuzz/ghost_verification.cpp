// The server's ghost reader and its check of a ride against the ghost, on any uploaded bytes,
// with and without the level's ground. The first byte picks the ride the ghost is claimed for.
#include <cstdint>
#include <string>

#include "backend/api/Verification.h"
#include "fuzz/FuzzCheck.h"

using namespace skarvel::backend::api;

namespace {
const LevelGeometry& Level() {
    static const LevelGeometry g = [] {
        LevelGeometry l;
        l.startX = 0;
        l.startY = 1;
        l.finishX = 200;
        l.finishY = 1;
        l.length = 200;
        l.checkpoints = {50, 100, 150};
        // Sorted by the left end: a floor under everything first, wider than the rest.
        l.ground.push_back({-1e9, -5, 1e9, -5});
        for (int i = 0; i < 40; ++i) l.ground.push_back({i * 5.0, double(i % 3), i * 5.0 + 5.0, double((i + 1) % 3)});
        l.maxSegmentWidth = 2e9;
        return l;
    }();
    return g;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto track = ReadGhost(bytes);
    if (track) FUZZ_CHECK(track->samples.size() % 4 == 0, "whole samples only");
    RideClaim ride;
    ride.vehicle = data[0] & 1 ? "rusty" : "";
    ride.distance = (data[0] >> 1) * 7;
    ride.time = (data[0] >> 2) * 0.75;
    ride.finished = data[0] & 0x80;
    VerifySettings settings;
    settings.vehicleSpeeds["rusty"] = 12;
    VerifyGhost(bytes, ride, nullptr, settings);
    VerifyGhost(bytes, ride, &Level(), settings);
    return 0;
}
