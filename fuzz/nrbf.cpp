// The MS-NRBF graph reader on any bytes, and the writer on whatever it reads: a graph that
// was read and written again reads back, and writes the same bytes a second time.
#include <cstdint>
#include <span>

#include "engine/serialization/Nrbf.h"
#include "fuzz/FuzzCheck.h"

using namespace skarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto graph = nrbf::Read(std::span<const uint8_t>(data, size), &error);
    if (!graph) {
        FUZZ_CHECK(!error.empty(), "a failed read says why");
        return 0;
    }
    auto bytes = nrbf::Write(*graph, &error);
    if (!bytes) return 0;
    auto again = nrbf::Read(*bytes, &error);
    FUZZ_CHECK(again.has_value(), "what the writer wrote reads back");
    auto twice = nrbf::Write(*again, &error);
    FUZZ_CHECK(twice && *twice == *bytes, "writing what was read back gives the same bytes");
    return 0;
}
