#pragma once
// Little-endian integer reads and writes for the ghost file format.
#include <cstdint>
#include <cstring>
#include <vector>

namespace skarvel {

// Little-endian integers on any host.
struct BitConvertExtention {
    static void WriteLE(std::vector<uint8_t>& out, int32_t value) {
        uint32_t u = uint32_t(value);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
    }
    static int32_t ReadInt32LE(const uint8_t* p) {
        uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return int32_t(u);
    }
};

}  // namespace skarvel
