// The ghost metadata reader on any bytes; what it reads writes and reads back unchanged.
#include <cstdint>
#include <span>

#include "fuzz/FuzzCheck.h"
#include "game/ghosts/GhostMetadataCodec.h"

using namespace skarvel;

// Bytes that don't read as metadata end the run early; for them the reader only has to return.
// Whatever does read goes through two round trips, binary and JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto meta = GhostMetadataCodec::FromNrbf(std::span<const uint8_t>(data, size), &error);
    if (!meta) return 0;
    auto written = GhostMetadataCodec::ToNrbf(*meta, &error);
    FUZZ_CHECK(written.has_value(), "metadata that was read can be written");
    auto back = GhostMetadataCodec::FromNrbf(*written, &error);
    // The two are compared through their JSON text, so a difference that ToJson doesn't write out
    // would go unnoticed here.
    FUZZ_CHECK(back && GhostMetadataCodec::ToJson(*back) == GhostMetadataCodec::ToJson(*meta),
               "written metadata reads back unchanged");
    auto json = GhostMetadataCodec::ToJson(*meta);
    auto fromJson = GhostMetadataCodec::FromJson(std::string_view(json), &error);
    FUZZ_CHECK(fromJson && GhostMetadataCodec::ToJson(*fromJson) == json, "metadata's JSON reads back unchanged");
    return 0;
}
