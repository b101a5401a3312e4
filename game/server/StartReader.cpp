#include "game/server/StartReader.h"

#include "game/server/JsonReading.h"

namespace skarvel {

StartAnswer StartReader::Read(const nlohmann::ordered_json& answer) {
    using Json = nlohmann::ordered_json;
    StartAnswer out;
    out.error = read::Faults([&] {
        // A "gift" that is not an object, or a message that is not text, reads as none.
        if (const Json* gift = read::Find(answer, "gift"); gift && gift->is_object()) {
            if (const Json* m = read::Find(*gift, "message"); m && m->is_string()) out.gift.message = m->get<std::string>();
            if (const Json* j = read::Find(*gift, "jams")) out.gift.jams = read::LenientInt32(*j, "jams");
        }
    });
    return out;
}

}  // namespace skarvel
