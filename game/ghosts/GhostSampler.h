#pragma once
// The recorder's sampling rule, apart from the component that feeds it chassis poses.
#include <cstdint>

#include "game/ghosts/GhostFile.h"
#include "game/ghosts/GhostPosition.h"

namespace skarvel {

class GhostSampler {
public:
    GhostPosition savedPosition;
    int64_t savedFrame = 0;

    // Starts a recording at this pose: it becomes the file's origin.
    void Begin(GhostFile& file, const GhostPosition& origin);
    // One fixed step: the chassis is at `p` at step `f`.
    void Step(GhostFile& file, const GhostPosition& p, int64_t f);
    // Inserts a pause of `seconds` (at `fixedStep` seconds per step) without moving savedFrame.
    static void Freeze(GhostFile& file, float seconds, float fixedStep);
};

}  // namespace skarvel
