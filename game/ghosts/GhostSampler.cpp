#include "game/ghosts/GhostSampler.h"

#include <algorithm>
#include <cstdlib>

namespace skarvel {

namespace {
bool OutsideByte(int64_t v) { return v < -127 || v > 127; }
bool OutsideOne(int64_t v) { return v < -1 || v > 1; }
int64_t ClampByte(int64_t v) { return std::clamp<int64_t>(v, -127, 127); }
}  // namespace

void GhostSampler::Begin(GhostFile& file, const GhostPosition& origin) {
    savedPosition = origin;
    savedFrame = 0;
    file.OriginX = int32_t(origin.x);
    file.OriginY = int32_t(origin.y);
    file.OriginR = int32_t(origin.r);
}

void GhostSampler::Step(GhostFile& file, const GhostPosition& p, int64_t f) {
    GhostPosition d = p - savedPosition;
    int64_t n = f - savedFrame;
    bool write;
    if (n <= 3) {
        // Too soon for a regular sample: only when a change no longer fits a byte.
        write = OutsideByte(d.x) || OutsideByte(d.y) || OutsideByte(d.r);
    } else {
        write = d.r != 0 || OutsideOne(d.y) || n == 127 || OutsideOne(d.x);
    }
    if (!write) return;
    GhostPosition written{ClampByte(d.x), ClampByte(d.y), ClampByte(d.r)};
    file.Add(int(n), int(written.x), int(written.y), int(written.r));
    // Only what was written advances the saved pose; the rest is caught up later.
    savedPosition += written;
    savedFrame = f;
}

void GhostSampler::Freeze(GhostFile& file, float seconds, float fixedStep) {
    if (fixedStep <= 0) return;
    int64_t k = int64_t(seconds / fixedStep);
    while (k > 0) {
        int64_t frames = std::min<int64_t>(k, 127);
        file.Add(int(frames), 0, 0, 0);
        k -= frames;
    }
}

}  // namespace skarvel
