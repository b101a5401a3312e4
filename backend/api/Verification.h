#pragma once
// Checks a best ride against the ghost uploaded for it, using the level's own geometry.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace skarvel::backend::api {

// What the server knows of a level's ground, in world units.
struct LevelGeometry {
    double startX = 0, startY = 0;    // where the ride measures from
    double finishX = 0, finishY = 0;
    int64_t length = 0;               // metres from the start to the finish
    std::vector<double> checkpoints;  // x of each checkpoint
    // The ground surface as segments with ascending x, sorted by their left end.
    struct Segment {
        double x0, y0, x1, y1;
    };
    std::vector<Segment> ground;
    double maxSegmentWidth = 0;

    // The lowest ground surface over x, if any ground lies there.
    std::optional<double> groundAt(double x) const;
};

// Reads the built scene's terrain pieces, ride controller and finish; nullopt when the scene has
// no ride controller.
std::optional<LevelGeometry> GeometryFromScene(const nlohmann::json& scene);

// A ghost file read by the server: header and raw samples.
struct GhostTrack {
    std::string vehicle;
    int32_t originX = 0, originY = 0, originR = 0;
    std::vector<int8_t> samples;  // four bytes each: frames, dx, dy, dr
    bool trailing = false;        // bytes left over after the last whole sample
};
// nullopt when the bytes are not a version 2 ghost with a whole header.
std::optional<GhostTrack> ReadGhost(const std::string& bytes);

struct VerifySettings {
    bool enabled = true;            // off: bests rank at once and ghosts are stored unchecked
    double graceSeconds = 600;      // a best without a ghost ranks this long after the ride; < 0: never
    double maxSpeed = 20;           // world units per second, for vehicles not listed below
    std::map<std::string, double> vehicleSpeeds;
    double speedMargin = 0.25;      // share above the envelope still accepted
    double speedWindow = 1.0;       // seconds the speed is averaged over
    double teleport = 1.0;          // units one step may move at most
    double groundTolerance = 0.3;   // units the chassis may sink below the surface
    double distanceSlack = 3;       // metres between the ghost's reach and the reported distance
    double finishSlack = 2;         // units from the finish for a finished ride
    double startSlack = 3;          // units from the start position for the ghost's origin
    double fixedStep = 0.02;        // seconds per physics step
};

struct RideClaim {
    std::string vehicle;
    int64_t distance = 0;  // metres
    double time = 0;       // seconds
    bool finished = false;
};

// The reason the ghost does not prove the ride, or nullopt when it does. Without geometry the
// checks that need the level (start, reach, finish, ground) are skipped.
std::optional<std::string> VerifyGhost(const std::string& bytes, const RideClaim& ride, const LevelGeometry* level,
                                       const VerifySettings& s);

}  // namespace skarvel::backend::api
