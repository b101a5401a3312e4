#include "game/server/EntityParser.h"

#include "game/core/DictionaryExtention.h"
#include "game/localization/DevanagariFixup.h"
#include "game/server/JsonReading.h"

namespace skarvel {

namespace {
std::vector<std::string> Lines(const nlohmann::ordered_json& info, const char* key) {
    const auto& a = read::Array(read::Required(info, key), key);
    std::vector<std::string> out;
    out.reserve(a.size());
    for (const auto& e : a) out.push_back(DevanagariForDisplay(read::TextForm(e)));
    return out;
}
}  // namespace

Update EntityParser::ToUpdate(const Json& info) {
    Update u;
    u.changelog = Lines(info, "changelog");
    u.bonus = DictionaryExtention::GetInt(info, "bonus", 0);
    return u;
}

Message EntityParser::ToMessage(const Json& info) {
    Message m;
    m.title = DevanagariForDisplay(read::Text(read::Required(info, "title"), "title"));
    m.messages = Lines(info, "messages");
    m.url = read::OptionalText(info, "url");
    return m;
}

}  // namespace skarvel
