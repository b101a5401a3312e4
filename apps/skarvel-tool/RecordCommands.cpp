// dump and write for the three stored records.
#include "apps/skarvel-tool/Commands.h"

#include "engine/serialization/RecordCodec.h"
#include "game/core/PlayerDataCodec.h"
#include "game/ghosts/GhostMetadataCodec.h"
#include "game/server/RemoteConfigurationCodec.h"

#include <cstdio>

namespace skarvel::tool {

namespace {

template <class Codec>
int Dump(const Args& args) {
    const std::string& file = args[0];
    std::string error;
    auto bytes = records::ReadFile(file, &error);
    if (!bytes) return Fail(error);
    auto record = Codec::FromNrbf(*bytes, &error);
    if (!record) return Fail(file + ": " + error);
    std::string json = Codec::ToJson(*record);
    if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0)
        return Fail("cannot write to standard output");
    return 0;
}

template <class Codec>
int Write(const Args& args) {
    const std::string& in = args[0];
    const std::string& out = args[1];
    std::string error;
    // JSON spells a record out at more length than its binary form.
    auto bytes = records::ReadFile(in, &error, 8 * records::kMaxRecordFileBytes);
    if (!bytes) return Fail(error);
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto record = Codec::FromJson(text, &error);
    if (!record) return Fail(in + ": " + error);
    auto nrbf = Codec::ToNrbf(*record, &error);
    if (!nrbf) return Fail(in + ": " + error);
    if (!records::WriteFile(out, *nrbf, &error)) return Fail(error);
    return 0;
}

}  // namespace

// The profile in the file's own form: nulls are shown and written as nulls, not as the
// defaults the game takes for them.
int ProfileDump(const Args& args) { return Dump<PlayerDataRecordCodec>(args); }
int ProfileWrite(const Args& args) { return Write<PlayerDataRecordCodec>(args); }
int MetadataDump(const Args& args) { return Dump<GhostMetadataCodec>(args); }
int MetadataWrite(const Args& args) { return Write<GhostMetadataCodec>(args); }
int ConfigDump(const Args& args) { return Dump<RemoteConfigurationCodec>(args); }
int ConfigWrite(const Args& args) { return Write<RemoteConfigurationCodec>(args); }

}  // namespace skarvel::tool
