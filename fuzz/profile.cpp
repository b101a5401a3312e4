// The profile reader on any bytes: the fast reader and the graph reader agree whenever the
// fast one takes a stream, and what was read writes and reads back unchanged.
#include <cstdint>
#include <span>

#include "fuzz/FuzzCheck.h"
#include "game/core/PlayerDataCodec.h"

using namespace skarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto direct = PlayerDataRecordCodec::FromNrbfDirect(bytes);
    std::string error;
    auto graph = PlayerDataRecordCodec::FromNrbfGraph(bytes, &error);
    if (direct) {
        FUZZ_CHECK(graph.has_value(), "the graph reader takes what the fast reader takes");
        FUZZ_CHECK(PlayerDataRecordCodec::ToJson(*direct) == PlayerDataRecordCodec::ToJson(*graph),
                   "both readers read the same profile");
    }
    auto record = PlayerDataRecordCodec::FromNrbf(bytes, &error);
    FUZZ_CHECK(record.has_value() == graph.has_value(), "FromNrbf takes what its readers take");
    if (!record) return 0;
    auto written = PlayerDataRecordCodec::ToNrbf(*record, &error);
    FUZZ_CHECK(written.has_value(), "a profile that was read can be written");
    auto back = PlayerDataRecordCodec::FromNrbf(*written, &error);
    FUZZ_CHECK(back && PlayerDataRecordCodec::ToJson(*back) == PlayerDataRecordCodec::ToJson(*record),
               "a written profile reads back unchanged");
    // The game's own form, with its defaults for the nulls.
    auto game = PlayerDataCodec::FromNrbf(bytes, &error);
    FUZZ_CHECK(game.has_value(), "the game reads every profile the record reader reads");
    auto json = PlayerDataCodec::ToJson(*game);
    auto fromJson = PlayerDataCodec::FromJson(std::string_view(json), &error);
    FUZZ_CHECK(fromJson && PlayerDataCodec::ToJson(*fromJson) == json, "a profile's JSON reads back unchanged");
    return 0;
}
