#include "game/server/EnvelopeReader.h"

#include "game/server/EntityParser.h"
#include "game/server/JsonReading.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;

void ReadProfile(const Json& p, ProfileAnswer& out) {
    read::Object(p, "profile");
    if (const Json* v = read::Find(p, "uuid")) {
        auto g = Guid::Parse(read::Text(*v, "uuid"));
        if (!g) throw ReadError("\"uuid\" is not a UUID");
        out.uuid = *g;
    }
    if (const Json* v = read::Find(p, "playerId")) out.playerId = read::StrictInt(*v, "playerId");
    if (read::Find(p, "invite")) out.invite = read::OptionalText(p, "invite");
    if (read::Find(p, "nick")) out.nick = read::OptionalText(p, "nick");
    if (read::Find(p, "country")) out.country = read::OptionalText(p, "country");
    if (const Json* v = read::Find(p, "coinDoublerValid")) out.coinDoublerValid = read::StrictInt(*v, "coinDoublerValid");
    out.complete = true;
}

void ReadStateInto(const Json& state, StateAnswer& out) {
    read::Object(state, "state");
    out.jams = read::StrictInt32(read::Required(state, "jams"), "jams");
    out.coins = read::StrictInt32(read::Required(state, "coins"), "coins");

    const Json& scores = read::Object(read::Required(state, "scores"), "scores");
    const Json& vehicles = read::Object(read::Required(state, "vehicles"), "vehicles");
    StringMap<PlayerData::Score> table;
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        const Json& s = read::Object(it.value(), "scores");
        PlayerData::Score score;
        if (const Json* v = read::Find(s, "progress")) score.Progress = float(read::AnyNumber(*v, "progress"));
        if (const Json* v = read::Find(s, "completed")) score.Completed = read::StrictBool(*v, "completed");
        if (const Json* v = read::Find(s, "distance")) score.Distance = read::StrictInt32(*v, "distance");
        if (const Json* v = read::Find(s, "time")) score.Time = float(read::StrictFloat(*v, "time"));
        if (const Json* v = read::Find(s, "rank")) score.Rank = read::StrictInt32(*v, "rank");
        if (const Json* v = read::Find(s, "flag")) score.Flag = read::StrictBool(*v, "flag");
        table[it.key()] = score;
    }
    out.scores = std::move(table);

    for (auto it = vehicles.begin(); it != vehicles.end(); ++it) {
        const Json& levels = read::Array(it.value(), "vehicles");
        auto& entry = out.vehicles.emplace_back(it.key(), std::vector<int32_t>{});
        for (const Json& e : levels) {
            if (entry.second.size() >= 4) throw ReadError("vehicle " + it.key() + " has more than four upgrade levels");
            entry.second.push_back(read::StrictInt32(e, "vehicles"));
        }
    }
    out.complete = true;
}

LevelsAnswer ReadLevels(const Json& l, bool withState, const std::set<std::string>& scoredLevels) {
    read::Object(l, "levels");
    LevelsAnswer out;
    for (auto it = l.begin(); it != l.end(); ++it) {
        const Json& entry = read::Object(it.value(), "levels");
        if (const Json* price = read::Find(entry, "price")) {
            out.prices[it.key()] = Price(read::Object(*price, "price"));
        } else if (!withState && scoredLevels.count(it.key())) {
            const Json* rank = read::Find(entry, "rank");
            const Json* flag = read::Find(entry, "flag");
            out.ranks.push_back({it.key(), {rank ? read::StrictInt32(*rank, "rank") : 0,
                                            flag ? read::StrictBool(*flag, "flag") : false}});
        }
    }
    return out;
}

std::vector<Friend> ReadFriends(const Json& f) {
    std::vector<Friend> list;
    for (const Json& e : read::Array(f, "friends")) {
        read::Object(e, "friends");
        Friend fr;
        const Json& invite = read::Required(e, "invite");
        const Json& nick = read::Required(e, "nick");
        fr.invite = invite.is_string() ? invite.get<std::string>() : std::string();
        fr.nick = nick.is_string() ? nick.get<std::string>() : std::string();
        fr.vehicles = read::LenientInt32(read::Required(e, "vehicles"), "vehicles");
        fr.scores = read::LenientInt32(read::Required(e, "scores"), "scores");
        fr.reward = read::LenientInt32(read::Required(e, "reward"), "reward");
        list.push_back(std::move(fr));
    }
    return list;
}

}  // namespace

StateAnswer EnvelopeReader::ReadState(const Json& state) {
    StateAnswer out;
    out.error = read::Faults([&] { ReadStateInto(state, out); });
    return out;
}

Envelope EnvelopeReader::Read(const Json& r, const std::set<std::string>& scoredLevels) {
    Envelope e;
    e.error = read::Faults([&] {
        if (!r.is_object()) throw ReadError("the answer is not a JSON object");
        if (const Json* p = read::Find(r, "profile")) {
            ReadProfile(*p, e.profile.emplace());
        }
        if (const Json* c = read::Find(r, "configuration")) e.configuration = read::Object(*c, "configuration");
        if (const Json* a = read::Find(r, "accounts")) {
            std::map<std::string, std::string> accounts;
            for (const Json& x : read::Array(*a, "accounts")) {
                read::Object(x, "accounts");
                accounts[read::Text(read::Required(x, "provider"), "provider")] = read::Text(read::Required(x, "id"), "id");
            }
            e.accounts = std::move(accounts);
        }
        if (const Json* s = read::Find(r, "state")) {
            StateAnswer& state = e.state.emplace();
            ReadStateInto(*s, state);
        }
        if (const Json* l = read::Find(r, "levels")) e.levels = ReadLevels(*l, e.state.has_value(), scoredLevels);
        if (const Json* f = read::Find(r, "friends")) e.friends = ReadFriends(*f);
        if (const Json* u = read::Find(r, "update")) e.update = EntityParser::ToUpdate(read::Object(*u, "update"));
        if (const Json* m = read::Find(r, "message")) e.message = EntityParser::ToMessage(read::Object(*m, "message"));
    });
    if (e.state && !e.state->complete) e.state->error = e.error;
    return e;
}

}  // namespace skarvel
