#include "game/ghosts/GhostMetadataCodec.h"

#include "engine/serialization/RecordCodec.h"

namespace skarvel {

namespace {

using records::Json;
constexpr std::string_view kClass = "GhostMetadata";

}  // namespace

std::optional<GhostMetadata> GhostMetadataCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    return records::FromNrbf<GhostMetadata>(bytes, kClass, error, [](nrbf::ObjectReader& r, GhostMetadata& m, const nrbf::Node&) {
        r.String("level", m.level);
        r.Guid("ride", m.ride);
        r.String("url", m.url);
        r.Bool("personalBest", m.personalBest);
        r.String("nick", m.nick);
        r.String("id", m.id);
        r.Int32("distance", m.distance);
        r.Single("time", m.time);
        r.Single("progress", m.progress);
        r.String("avatarUrl", m.avatarUrl);
        r.SingleArray("avatarBackgroundColorStore", m.avatarBackgroundColorStore);
    });
}

std::optional<std::vector<uint8_t>> GhostMetadataCodec::ToNrbf(const GhostMetadata& m, std::string* error) {
    nrbf::Graph g;
    nrbf::Value store;
    if (m.avatarBackgroundColorStore) store = nrbf::Value::Object(nrbf::MakeSingleArray(g, *m.avatarBackgroundColorStore));
    g.root = nrbf::ObjectBuilder(g, std::string(kClass), nrbf::kGameLibrary)
                 .String("level", m.level)
                 .Guid("ride", m.ride)
                 .String("url", m.url)
                 .Bool("personalBest", m.personalBest)
                 .String("nick", m.nick)
                 .String("id", m.id)
                 .Int32("distance", m.distance)
                 .Single("time", m.time)
                 .Single("progress", m.progress)
                 .String("avatarUrl", m.avatarUrl)
                 .Add("avatarBackgroundColorStore", nrbf::MemberType::PrimitiveArray(nrbf::PrimitiveType::Single), store)
                 .Finish();
    return nrbf::Write(g, error);
}

std::optional<GhostMetadata> GhostMetadataCodec::Load(const std::string& path, std::string* error) {
    return records::Load(path, error, &GhostMetadataCodec::FromNrbf);
}

bool GhostMetadataCodec::Save(const std::string& path, const GhostMetadata& data, std::string* error) {
    return records::Save(path, ToNrbf(data, error), error);
}

std::string GhostMetadataCodec::ToJson(const GhostMetadata& m) {
    canonical::Object o;
    o.Leaf("type", canonical::Quote(kClass));
    o.Leaf("level", canonical::String(m.level));
    o.Leaf("ride", canonical::Quote(m.ride.ToString()));
    o.Leaf("url", canonical::String(m.url));
    o.Leaf("personalBest", canonical::Bool(m.personalBest));
    o.Leaf("nick", canonical::String(m.nick));
    o.Leaf("id", canonical::String(m.id));
    o.Leaf("distance", canonical::Int(m.distance));
    o.Leaf("time", canonical::Single(m.time));
    o.Leaf("progress", canonical::Single(m.progress));
    o.Leaf("avatarUrl", canonical::String(m.avatarUrl));
    o.Leaf("avatarBackgroundColorStore",
           m.avatarBackgroundColorStore ? records::ArrayText(*m.avatarBackgroundColorStore, canonical::Single) : "null");
    return o.Render() + "\n";
}

std::optional<GhostMetadata> GhostMetadataCodec::FromJson(const Json& json, std::string* error) {
    return records::FromJson<GhostMetadata>(json, kClass, error, [](canonical::Fields& f, GhostMetadata& m) {
        f.String("level", m.level);
        f.Guid("ride", m.ride);
        f.String("url", m.url);
        f.Bool("personalBest", m.personalBest);
        f.String("nick", m.nick);
        f.String("id", m.id);
        f.Int32("distance", m.distance);
        f.Single("time", m.time);
        f.Single("progress", m.progress);
        f.String("avatarUrl", m.avatarUrl);
        std::vector<float> store;
        bool present = records::ReadArray(f, "avatarBackgroundColorStore", [&](const Json& e, const std::string& where) {
            float x = 0;
            if (!f.ToSingle(e, where, x)) return false;
            store.push_back(x);
            return true;
        });
        if (present) m.avatarBackgroundColorStore = std::move(store);
    });
}

std::optional<GhostMetadata> GhostMetadataCodec::FromJson(std::string_view text, std::string* error) {
    return records::FromJsonText(text, error, &GhostMetadataCodec::FromJson);
}

}  // namespace skarvel
