// The cached remote configuration's reader on any bytes; what it reads writes and reads back
// unchanged.
#include <cstdint>
#include <span>

#include "fuzz/FuzzCheck.h"
#include "game/server/RemoteConfigurationCodec.h"

using namespace skarvel;

// Takes one decoded configuration through two separate round trips, first NRBF bytes and then JSON
// text. Input the reader refuses ends the run early, because the promises below hold only for a
// configuration that was accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto config = RemoteConfigurationCodec::FromNrbf(std::span<const uint8_t>(data, size), &error);
    if (!config) return 0;
    auto written = RemoteConfigurationCodec::ToNrbf(*config, &error);
    FUZZ_CHECK(written.has_value(), "a configuration that was read can be written");
    auto back = RemoteConfigurationCodec::FromNrbf(*written, &error);
    // Equality is judged on the JSON text of both sides, and `back &&` keeps a failed reading from
    // being dereferenced.
    FUZZ_CHECK(back && RemoteConfigurationCodec::ToJson(*back) == RemoteConfigurationCodec::ToJson(*config),
               "a written configuration reads back unchanged");
    auto json = RemoteConfigurationCodec::ToJson(*config);
    auto fromJson = RemoteConfigurationCodec::FromJson(std::string_view(json), &error);
    FUZZ_CHECK(fromJson && RemoteConfigurationCodec::ToJson(*fromJson) == json,
               "a configuration's JSON reads back unchanged");
    return 0;
}
