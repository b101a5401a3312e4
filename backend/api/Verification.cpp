/*
 * Replays a recorded ride and returns the first reason not to believe it. GeometryFromScene
 * flattens a level's object tree into world coordinates, ReadGhost decodes the recording, and
 * VerifyGhost adds up its movements and holds them against the claim, the speed limits and, when
 * given, the geometry. Recorded positions are whole hundredths of a world unit and times are
 * counted in physics steps; both are converted only for a comparison. groundAt() relies on the
 * sorting and the widest width that GeometryFromScene prepares.
 */
#include "backend/api/Verification.h"

#include <algorithm>
#include <cmath>

namespace skarvel::backend::api {

namespace {

using nlohmann::json;

constexpr double kMetersPerUnit = 1.5;  // the ride's scale: world units to metres
constexpr int kMaxSampleBytes = 120000; // what a recording holds at most

// A missing or malformed coordinate counts as 0, which leaves the object at its parent's place.
double Coord(const json& o, size_t i) {
    auto it = o.find("position");
    if (it == o.end() || !it->is_array() || it->size() <= i || !(*it)[i].is_number()) return 0;
    return (*it)[i].get<double>();
}

// Scene positions are local to the parent; levels place their pieces without rotation or scale.
void Walk(const json& o, double px, double py, LevelGeometry& g, bool& haveStart) {
    if (!o.is_object()) return;
    const double x = px + Coord(o, 0), y = py + Coord(o, 1);
    auto kids = o.find("children");
    if (auto comps = o.find("components"); comps != o.end() && comps->is_array()) {
        for (const json& c : *comps) {
            if (!c.is_object()) continue;
            const std::string type = c.value("type", "");
            if (type == "TerrainScript" && !c.value("ceiling", false)) {
                auto pts = c.find("points");
                if (pts == c.end() || !pts->is_array()) continue;
                // Each pair of neighbouring points gives a segment, so a malformed point drops the
                // segments on both sides of it.
                for (size_t i = 1; i < pts->size(); ++i) {
                    const json &a = (*pts)[i - 1], &b = (*pts)[i];
                    if (!a.is_array() || !b.is_array() || a.size() < 2 || b.size() < 2 || !a[0].is_number() ||
                        !a[1].is_number() || !b[0].is_number() || !b[1].is_number())
                        continue;
                    LevelGeometry::Segment s{x + a[0].get<double>(), y + a[1].get<double>(), x + b[0].get<double>(),
                                             y + b[1].get<double>()};
                    // groundAt() searches by x0 and divides by x1 - x0, so the ends must ascend
                    // and differ.
                    if (s.x1 < s.x0) std::swap(s.x0, s.x1), std::swap(s.y0, s.y1);
                    if (s.x1 > s.x0) g.ground.push_back(s);  // vertical steps carry no surface height
                }
            } else if (type == "LevelManager") {
                if (auto sp = c.find("startPosition"); sp != c.end() && sp->is_array() && sp->size() >= 2 &&
                                                       (*sp)[0].is_number() && (*sp)[1].is_number()) {
                    // Taken as it stands, without the parent's offset that the finish below gets.
                    g.startX = (*sp)[0].get<double>();
                    g.startY = (*sp)[1].get<double>();
                }
                // The finish is the controller's first child.
                if (kids == o.end() || !kids->is_array() || kids->empty()) continue;
                g.finishX = x + Coord((*kids)[0], 0);
                g.finishY = y + Coord((*kids)[0], 1);
                // Reached only when the controller has a child to serve as the finish; otherwise
                // the scene yields no geometry.
                haveStart = true;
            } else if (type == "Checkpoint") {
                g.checkpoints.push_back(x);
            }
        }
    }
    if (kids != o.end() && kids->is_array())
        for (const json& k : *kids) Walk(k, x, y, g, haveStart);
}

}  // namespace

std::optional<double> LevelGeometry::groundAt(double x) const {
    // Segments are sorted by x0; only those starting within the widest segment's reach can cover x.
    auto it = std::upper_bound(ground.begin(), ground.end(), x, [](double v, const Segment& s) { return v < s.x0; });
    std::optional<double> low;
    while (it != ground.begin()) {
        --it;
        // With x = 10 and a widest segment of 4, one starting before 6 cannot reach x, nor can
        // those sorted ahead of it.
        if (it->x0 < x - maxSegmentWidth) break;
        if (x > it->x1) continue;
        // Linear between the ends: from (0, 0) to (4, 2), x = 1 gives 0.5.
        double y = it->y0 + (it->y1 - it->y0) * (x - it->x0) / (it->x1 - it->x0);
        if (!low || y < *low) low = y;
    }
    return low;
}

std::optional<LevelGeometry> GeometryFromScene(const json& scene) {
    auto objects = scene.find("objects");
    if (objects == scene.end() || !objects->is_array()) return std::nullopt;
    LevelGeometry g;
    bool haveStart = false;
    for (const json& o : *objects) Walk(o, 0, 0, g, haveStart);
    if (!haveStart) return std::nullopt;
    std::sort(g.ground.begin(), g.ground.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
    for (const auto& s : g.ground) g.maxSegmentWidth = std::max(g.maxSegmentWidth, s.x1 - s.x0);
    std::sort(g.checkpoints.begin(), g.checkpoints.end());
    // Rounded down: 101 units are 151.5 m and count as 151.
    g.length = static_cast<int64_t>(std::floor((g.finishX - g.startX) * kMetersPerUnit));
    return g;
}

std::optional<GhostTrack> ReadGhost(const std::string& g) {
    if (g.size() < 4 || g.compare(0, 3, "GHO") != 0 || g[3] != 2) return std::nullopt;
    size_t pos = 4, len = 0;
    // The name's length comes seven bits to a byte, lowest first, with the high bit set while more
    // follow. A sixth byte is refused.
    for (int shift = 0;; shift += 7) {
        if (pos >= g.size() || shift > 28) return std::nullopt;
        unsigned char b = static_cast<unsigned char>(g[pos++]);
        len |= static_cast<size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    // Makes sure the name and the three 4-byte origin values fit, so the reads below need no
    // checks of their own.
    if (len == 0 || len > 64 || pos + len + 12 > g.size()) return std::nullopt;
    GhostTrack t;
    t.vehicle = g.substr(pos, len);
    pos += len;
    auto i32 = [&](size_t at) {
        uint32_t v = 0;
        // Lowest byte first in the file: 2C 01 00 00 is 300, or 3.00 units.
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(g[at + k]);
        return static_cast<int32_t>(v);
    };
    t.originX = i32(pos);
    t.originY = i32(pos + 4);
    t.originR = i32(pos + 8);
    pos += 12;
    // Rounded down to whole samples: 10 remaining bytes give 8 and set trailing.
    size_t whole = (g.size() - pos) / 4 * 4;
    t.samples.resize(whole);
    for (size_t k = 0; k < whole; ++k) t.samples[k] = static_cast<int8_t>(g[pos + k]);
    t.trailing = pos + whole != g.size();
    return t;
}

std::optional<std::string> VerifyGhost(const std::string& bytes, const RideClaim& ride, const LevelGeometry* level,
                                       const VerifySettings& s) {
    auto track = ReadGhost(bytes);
    if (!track) return "not a ghost file";
    if (track->vehicle != ride.vehicle) return "wrong vehicle";
    const auto& d = track->samples;
    if (track->trailing || d.size() > static_cast<size_t>(kMaxSampleBytes)) return "broken samples";

    auto sp = s.vehicleSpeeds.find(ride.vehicle);
    // With the default settings 20 * 1.25 = 25 units per second.
    const double envelope = (sp != s.vehicleSpeeds.end() ? sp->second : s.maxSpeed) * (1 + s.speedMargin);
    // By default 1.0 / 0.02 = 50 steps. At least one, so the speed is never divided by zero time.
    const int64_t window = std::max<int64_t>(1, std::llround(s.speedWindow / s.fixedStep));

    if (level && std::hypot(track->originX / 100.0 - level->startX, track->originY / 100.0 - level->startY) >
                     s.startSlack)
        return "starts away from the start";

    // Poses at the end of each sample, exact in hundredths; the speed is taken over a window of
    // steps so that the catch-up samples after clamping do not count as bursts.
    struct Pose {
        int64_t t, x, y;
    };
    std::vector<Pose> poses;
    poses.reserve(d.size() / 4 + 1);
    // The origin at step 0 lets the first sample be measured like the later ones.
    poses.push_back({0, track->originX, track->originY});
    int64_t pauses = 0, maxX = track->originX;
    size_t from = 0;
    for (size_t k = 0; k < d.size(); k += 4) {
        const int n = d[k], dx = d[k + 1], dy = d[k + 2], dr = d[k + 3];
        // The byte is signed, so 128 and up read as negative and fail here too. Time therefore
        // rises with every sample, and dividing by n is sound.
        if (n < 1) return "broken samples";
        if (dx == -128 || dy == -128 || dr == -128) return "breaks the recording rule";
        const bool still = dx == 0 && dy == 0 && dr == 0;
        // Within three steps a sample is written only when a change no longer fits a byte.
        if (!still && n <= 3 && std::abs(dx) != 127 && std::abs(dy) != 127 && std::abs(dr) != 127)
            return "breaks the recording rule";
        // A still sample of the full 127 steps is ordinary rest; the steps of shorter ones widen
        // the time check at the end.
        if (still && n != 127) pauses += n;  // a paid refuel's pause
        const Pose& prev = poses.back();
        Pose p{prev.t + n, prev.x + dx, prev.y + dy};
        // Averaged over the sample's steps: 127 hundredths in one step are 1.27 units and fail the
        // default limit, in two steps 0.635 and pass.
        if (std::hypot(dx, dy) / 100.0 / n > s.teleport) return "teleport";
        poses.push_back(p);
        // The distance is measured to the furthest point reached, which need not be the last.
        maxX = std::max(maxX, p.x);
        while (from + 1 < poses.size() && p.t - poses[from + 1].t >= window) ++from;
        // The latest pose at least a window back, once there is one. The index only moves forward,
        // so the whole scan stays linear.
        const Pose& q = poses[from];
        if (p.t - q.t >= window) {
            double speed = std::hypot(p.x - q.x, p.y - q.y) / 100.0 / ((p.t - q.t) * s.fixedStep);
            if (speed > envelope) return "too fast";
        }
        if (level) {
            // Where no ground lies under the pose, nothing is checked. Ground at 5.0 and a pose at
            // 4.6 differ by 0.4, over the default 0.3.
            if (auto ground = level->groundAt(p.x / 100.0); ground && *ground - p.y / 100.0 > s.groundTolerance)
                return "through the ground";
        }
    }
    const Pose& last = poses.back();
    // A ride shorter than the window was never measured in the loop, so its average from the
    // origin is tested instead. An empty recording has last.t = 0 and is skipped.
    if (last.t < window && last.t > 0) {
        double speed = std::hypot(last.x - track->originX, last.y - track->originY) / 100.0 / (last.t * s.fixedStep);
        if (speed > envelope) return "too fast";
    }

    if (level) {
        const double reach = (maxX / 100.0 - level->startX) * kMetersPerUnit;
        if (reach < ride.distance - s.distanceSlack) return "too short for the reported distance";
        // The claim is in whole metres while reach has a fraction, so this side allows one metre
        // more. With the default slack, a reach of 150 fits claims from 146 to 153.
        if (reach > ride.distance + s.distanceSlack + 1) return "longer than the reported distance";
        if (ride.finished && std::fabs(last.x / 100.0 - level->finishX) > s.finishSlack) return "not at the finish";
    }

    // The recorder stops with the race; the ride's clock may run on for up to one rest sample
    // after the last one written, and a refuel's pause lengthens the ghost but not the clock.
    const double ghost = last.t * s.fixedStep;
    const double eps = 2 * s.fixedStep + 1e-6;
    // For 1000 steps without pauses the ghost lasts 20 s, and by default times from about 19.96 to
    // 22.58 s pass. 100 pause steps lower the first bound by 2 s.
    if (ride.time > ghost + 127 * s.fixedStep + eps || ride.time < ghost - pauses * s.fixedStep - eps)
        return "time mismatch";
    return std::nullopt;
}

}  // namespace skarvel::backend::api
