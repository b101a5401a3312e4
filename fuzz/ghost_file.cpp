// The ghost reader on any bytes, and the replay of what it reads: every sample comes out, and
// a ghost written again reads the same.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "game/ghosts/GhostFile.h"

using namespace skarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GhostFile ghost;
    std::string error;
    bool whole = ghost.ReadBytes(std::vector<uint8_t>(data, data + size), &error);
    FUZZ_CHECK(whole || !error.empty(), "a ghost that is cut off says why");
    if (!ghost.Valid()) return 0;
    size_t samples = 0;
    while (ghost.Get()) ++samples;
    FUZZ_CHECK(samples <= ghost.data.size() / 4 + 1, "no more samples than the bytes hold");
    GhostFile copy;
    copy.Vehicle = ghost.Vehicle;
    copy.OriginX = ghost.OriginX;
    copy.OriginY = ghost.OriginY;
    copy.OriginR = ghost.OriginR;
    ghost.count = int32_t(ghost.data.size());
    std::vector<uint8_t> written = ghost.bytes();
    FUZZ_CHECK(copy.ReadBytes(written, &error) && copy.Valid(), "a written ghost reads back");
    FUZZ_CHECK(copy.Vehicle == ghost.Vehicle && copy.OriginX == ghost.OriginX && copy.data == ghost.data,
               "a written ghost reads back unchanged");
    return 0;
}
