#include "game/ghosts/GhostMetadataCodec.h"

#include "engine/serialization/AtomicFile.h"
#include "engine/serialization/CanonicalJson.h"
#include "engine/serialization/NrbfTypes.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kClass = "GhostMetadata";

}  // namespace

std::optional<GhostMetadata> GhostMetadataCodec::FromNrbf(std::span<const uint8_t> bytes, std::string* error) {
    std::string why;
    auto graph = nrbf::Read(bytes, &why);
    const nrbf::Node* root = graph ? nrbf::RootObject(*graph, kClass, why) : nullptr;
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    GhostMetadata m;
    nrbf::ObjectReader r(root, std::string(kClass));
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
    if (!r.ok()) {
        if (error) *error = r.error();
        return std::nullopt;
    }
    return m;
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
    auto bytes = ReadFileBytes(path, error);
    if (!bytes) return std::nullopt;
    std::string why;
    auto data = FromNrbf(*bytes, &why);
    if (!data && error) *error = path + ": " + why;
    return data;
}

bool GhostMetadataCodec::Save(const std::string& path, const GhostMetadata& data, std::string* error) {
    auto bytes = ToNrbf(data, error);
    return bytes && WriteFileAtomically(path, *bytes, error);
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
    if (m.avatarBackgroundColorStore) {
        std::vector<std::string> parts;
        for (float f : *m.avatarBackgroundColorStore) parts.push_back(canonical::Single(f));
        o.Leaf("avatarBackgroundColorStore", canonical::Array(parts));
    } else {
        o.Leaf("avatarBackgroundColorStore", "null");
    }
    return o.Render() + "\n";
}

std::optional<GhostMetadata> GhostMetadataCodec::FromJson(const Json& json, std::string* error) {
    canonical::Fields f(json, std::string(kClass));
    if (const Json* type = f.Get("type"); type && (!type->is_string() || *type != kClass))
        f.Fail("member \"type\" must be \"GhostMetadata\"");
    GhostMetadata m;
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
    if (const Json* v = f.Get("avatarBackgroundColorStore"); v && !v->is_null()) {
        if (!v->is_array()) {
            f.Fail("GhostMetadata.avatarBackgroundColorStore must be an array or null");
        } else {
            std::vector<float> store;
            for (const Json& e : *v) {
                float x = 0;
                if (!f.ToSingle(e, "GhostMetadata.avatarBackgroundColorStore item", x)) break;
                store.push_back(x);
            }
            m.avatarBackgroundColorStore = std::move(store);
        }
    }
    f.Done();
    if (!f.ok()) {
        if (error) *error = f.error();
        return std::nullopt;
    }
    return m;
}

std::optional<GhostMetadata> GhostMetadataCodec::FromJson(std::string_view text, std::string* error) {
    auto json = canonical::Parse(text, error);
    if (!json) return std::nullopt;
    return FromJson(*json, error);
}

}  // namespace skarvel
