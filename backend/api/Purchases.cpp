// The player's balances and belongings: purchases, balance changes, gifts and the other one-shot items.
#include "backend/api/Handlers.h"

#include <set>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

// Null when no configured gift has the id. A profile can hold the id of a gift that is no longer
// configured, so both callers handle null.
const GiftInfo* GiftById(Exchange& x, const std::string& id) {
    for (const auto& g : x.cfg().gifts)
        if (g.id == id) return &g;
    return nullptr;
}

}  // namespace

// Builds a state from client JSON, refusing the whole input at the first bad value, so a caller
// never gets a partly filled state. Wrong shapes fail with 400, upgrade levels outside 1 to
// upgradeMaxLevel with 422.
st::State ParseState(Exchange& x, const json& j) {
    st::State out;
    out.jams = Int(j, "jams", 0, 1'000'000'000);
    out.coins = Int(j, "coins", 0, 1'000'000'000);
    const json& vehicles = Object(j, "vehicles");
    if (vehicles.size() > 1000) Fail(400, "too many vehicles");
    for (auto it = vehicles.begin(); it != vehicles.end(); ++it) {
        if (!IsIdentifier(it.key())) Fail(400, "bad vehicle identifier in state");
        if (!it->is_array() || it->size() > 4) Fail(400, "a vehicle's upgrades must be up to 4 integers");
        // Upgrades start at level 1 and are overwritten in order, so a short array is valid: [3,
        // 2] becomes {3, 2, 1, 1}.
        st::Vehicle v{it.key(), {1, 1, 1, 1}};
        for (size_t k = 0; k < it->size(); ++k) {
            const json& e = (*it)[k];
            if (!e.is_number_integer()) Fail(400, "upgrade levels must be integers");
            int64_t lvl = e.get<int64_t>();
            if (lvl < 1 || lvl > x.cfg().upgradeMaxLevel) Fail(422, "upgrade level out of range");
            v.upgrades[k] = lvl;
        }
        out.vehicles.push_back(v);
    }
    const json& scores = Object(j, "scores");
    if (scores.size() > 10000) Fail(400, "too many scores");
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        if (!IsIdentifier(it.key())) Fail(400, "bad level identifier in state");
        if (!it->is_object()) Fail(400, "a score must be an object");
        st::Score sc;
        // Absent fields fall back to zero or false, so an empty object is a valid score.
        sc.progress = OptNumber(*it, "progress", 0, 1.01).value_or(0);
        sc.completed = OptBool(*it, "completed").value_or(false);
        sc.distance = OptInt(*it, "distance", 0, 100'000'000).value_or(0);
        sc.time = OptNumber(*it, "time", 0, 1e7).value_or(0);
        out.scores.emplace_back(it.key(), sc);
    }
    return out;
}

// Writes the same shape that ParseState reads. Both maps start as explicit objects, so a player
// without vehicles or scores gets {} and not null.
ojson StateJson(const st::State& state) {
    ojson j;
    j["jams"] = state.jams;
    j["coins"] = state.coins;
    ojson v = ojson::object();
    for (const auto& veh : state.vehicles) v[veh.id] = ojson::array({veh.upgrades[0], veh.upgrades[1],
                                                                       veh.upgrades[2], veh.upgrades[3]});
    ojson sc = ojson::object();
    for (const auto& [level, score] : state.scores)
        sc[level] = {{"progress", score.progress}, {"completed", score.completed}, {"distance", score.distance},
                     {"time", score.time}};
    j["vehicles"] = std::move(v);
    j["scores"] = std::move(sc);
    return j;
}

// Vehicles and scores stay empty; only the two balances come from the settings.
st::State InitialState(Exchange& x) {
    st::State st;
    st.jams = x.cfg().initialJams;
    st.coins = x.cfg().initialCoins;
    return st;
}

// Adds at most one update and one message to `out`, and leaves it untouched when the player has
// had them all. Each item is marked as handed out in the same step that selects it.
void OneShots(Exchange& x, Connection& c, int64_t player, ojson& out) {
    if (!x.cfg().updates.empty()) {
        // Only the last configured update is considered; a player who missed earlier ones does not
        // get their bonuses here.
        const UpdateInfo& u = x.cfg().updates.back();
        if (st::MarkHandedOut(c, player, "update", u.id, x.now)) {
            ojson changelog = ojson::array();
            for (const auto& line : u.changelog) changelog.push_back(line);
            out["update"] = {{"changelog", changelog}, {"bonus", u.bonus}};
        }
    }
    for (const MessageInfo& m : x.cfg().messages) {
        // Messages already handed out are skipped and the loop stops after the first new one, so
        // several new messages arrive one per call, in configured order.
        if (!st::MarkHandedOut(c, player, "message", m.id, x.now)) continue;
        ojson msgs = ojson::array();
        for (const auto& line : m.messages) msgs.push_back(line);
        out["message"] = {{"title", m.title}, {"messages", msgs}};
        if (m.url) out["message"]["url"] = *m.url;
        break;
    }
}

ojson GiftJson(Exchange& x, Connection& c, st::Profile& p) {
    const GiftInfo* gift = p.offeredGift ? GiftById(x, *p.offeredGift) : nullptr;
    // An offer the player holds is kept until it is handed out, even when its time window has
    // passed: the window is tested only when a new gift is chosen below.
    if (gift && st::HandedOut(c, p.id, "gift", gift->id)) gift = nullptr;
    if (!gift) {
        for (const auto& g : x.cfg().gifts) {
            // The window includes `from` and excludes `until`: with 100 and 200, the gift can be
            // chosen from 100 to 199. An unset bound does not limit.
            if ((g.from && x.now < g.from) || (g.until && x.now >= g.until)) continue;
            if (st::HandedOut(c, p.id, "gift", g.id)) continue;
            gift = &g;
            break;
        }
    }
    std::optional<std::string> id = gift ? std::optional<std::string>(gift->id) : std::nullopt;
    // Written only on a change, which includes clearing an offer that has run out. HandleGift
    // later pays out the gift stored here, so the store must agree with what the player is shown.
    if (id != p.offeredGift) st::SetOfferedGift(c, p.id, id);
    p.offeredGift = id;
    if (!gift) return nullptr;
    return {{"message", gift->message}, {"jams", gift->jams}};
}

// Handles level, vehicle and upgrade purchases. The fields are parsed before the transaction
// opens; ownership, price and balance are checked inside it, together with the writes that depend
// on them.
Response HandleBuy(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    auto rid = x.requestId();
    std::string type = Text(body, "type", 16);
    static const std::string kSuccess = R"({"success":true})";
    if (type == "level") {
        std::string level = Ident(body, "level");
        const json& price = Object(body, "price");
        int64_t gems = Int(price, "jams", 0, INT32_MAX), coins = Int(price, "coins", 0, INT32_MAX);
        const LevelInfo* info = x.cfg().level(level);
        // Carries the profile out of the transaction for AddLevels, which syncs the boards and so
        // must run after the commit.
        st::Profile final;
        Outcome o = x.db().transact([&](Connection& c) {
            st::Profile p = x.authorize(c, id, true);
            final = p;
            return x.once(c, p, rid, "buy", [&] {
                if (!info || !info->price) Refuse("this level is not for sale");
                // The client's price must match the configured one exactly, so a player who saw an
                // old price is refused and not charged a different amount.
                if (gems != info->price->first || coins != info->price->second) Refuse("the price has changed");
                // A level that already has a score counts as open: buying it again succeeds
                // without a charge.
                if (!st::ScoreOf(c, p.id, level)) {
                    // A price in gems is paid in gems only.
                    bool inGems = info->price->first > 0;
                    // With a price of 5 jams and 100 coins, 5 jams are taken and no coins.
                    if (!st::AddBalance(c, p.id, inGems ? -gems : 0, inGems ? 0 : -coins))
                        Refuse("not enough gems or coins");
                    // The blank score is what records the purchase: LevelsJson treats scored
                    // levels as open and stops listing their price.
                    st::SetScore(c, p.id, level, st::Score{});
                }
                return Outcome{200, kSuccess};
            });
        });
        if (o.status != 200) return Answer(o);
        ojson out;
        AddLevels(x, out, final);
        out["success"] = true;
        return JsonAnswer(out);
    }
    if (type == "vehicle" || type == "upgrade") {
        std::string vehicle = Ident(body, "vehicle");
        int64_t gems = Int(body, "gems", 0, INT32_MAX);
        // Coins can be negative: converted gems may cover more than the price.
        int64_t coins = Int(body, "coins", -static_cast<int64_t>(INT32_MAX), INT32_MAX);
        int upgrade = 0;
        int64_t level = 0;
        if (type == "upgrade") {
            upgrade = static_cast<int>(Int(body, "upgrade", 0, 3));
            level = Int(body, "level", 2, x.cfg().upgradeMaxLevel);
        }
        Outcome o = x.db().transact([&](Connection& c) {
            st::Profile p = x.authorize(c, id, true);
            return x.once(c, p, rid, "buy", [&] {
                // Coins handed back may not exceed what the gems are worth. At 10 coins per gem, 3
                // gems allow `coins` down to -30.
                if (coins < 0 && -coins > gems * x.cfg().coinsPerGem) Refuse("the payment does not add up");
                auto owned = st::VehicleOf(c, p.id, vehicle);
                if (type == "vehicle") {
                    if (owned) return Outcome{200, kSuccess};  // reported twice: already paid
                    auto vi = x.cfg().vehicles.find(vehicle);
                    // A vehicle list that was set but is empty still counts as a list, and then
                    // every vehicle is unknown.
                    if (x.cfg().vehiclesSet || !x.cfg().vehicles.empty()) {
                        if (vi == x.cfg().vehicles.end()) Refuse("unknown vehicle");
                        const VehicleInfo& v = vi->second;
                        bool early = v.earlyAccessPrice > 0 && gems >= v.earlyAccessPrice;
                        // A gem price is met by gems alone. A coin price is met by converted gems
                        // plus coins: for a price of 100 at 10 coins per gem, 12 gems and -20
                        // coins give 120 - 20 = 100. Reaching the early access price in gems is
                        // enough in either case.
                        bool paid = v.priceGems >= 1 ? gems >= v.priceGems || early
                                                     : gems * x.cfg().coinsPerGem + coins >= v.price || early;
                        if (!paid) Refuse("the payment does not cover the price");
                    }
                    // Negative `coins` turn into a credit here: 12 gems with -20 coins takes 12
                    // gems and adds 20 coins.
                    if (!st::AddBalance(c, p.id, -gems, -coins)) Refuse("not enough gems or coins");
                    st::SetVehicle(c, p.id, st::Vehicle{vehicle, {1, 1, 1, 1}});
                    return Outcome{200, kSuccess};
                }
                if (!owned) Refuse("the vehicle is not owned");
                // `upgrade` was limited to 0..3 when parsed, which matches the four slots.
                int64_t current = owned->upgrades[upgrade];
                // From level 3, a request for 3 or less succeeds without a charge, 4 is bought and
                // 5 is refused.
                if (level <= current) return Outcome{200, kSuccess};  // reported twice
                if (level != current + 1) Refuse("upgrades are bought one level at a time");
                if (!st::AddBalance(c, p.id, -gems, -coins)) Refuse("not enough gems or coins");
                owned->upgrades[upgrade] = level;
                st::SetVehicle(c, p.id, *owned);
                return Outcome{200, kSuccess};
            });
        });
        return Answer(o);
    }
    // Fail does not return, so no response is needed after it.
    Fail(400, "unknown purchase type");
}

// Applies a signed change to both balances for one of the listed contexts. Each balance moves by
// at most maxBalanceChange either way per request, and a change that AddBalance turns down is
// refused as a whole.
Response HandleState(Exchange& x, const PathParams&) {
    static const std::set<std::string> contexts = {"free-gift", "rewarded-ad", "coin-doubler", "refuel",
                                                   "double-earnings"};
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    auto rid = x.requestId();
    std::string context = Text(body, "context", 32);
    if (!contexts.count(context)) Fail(400, "unknown context");
    int64_t lim = x.cfg().maxBalanceChange;
    int64_t gems = Int(body, "gems", -lim, lim), coins = Int(body, "coins", -lim, lim);
    Outcome o = x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id, true);
        return x.once(c, p, rid, "state", [&] {
            if (!st::AddBalance(c, p.id, gems, coins)) Refuse("the balance would drop below zero");
            return Outcome{200, R"({"success":true})"};
        });
    });
    return Answer(o);
}

// Pays out the offered gift and ends the offer. The client names no gift: the one stored by
// GiftJson is used.
Response HandleGift(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    if (Text(body, "action", 16) != "delete") Fail(400, "unknown gift action");
    bool consumed = x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id, true);
        if (!p.offeredGift) return false;
        const GiftInfo* g = GiftById(x, *p.offeredGift);
        // Cleared before the checks below, so an offer whose gift is no longer configured is
        // cleared as well.
        st::SetOfferedGift(c, p.id, std::nullopt);
        // This mark guards the credit: a gift already handed out answers with success false and
        // adds no jams.
        if (!g || !st::MarkHandedOut(c, p.id, "gift", g->id, x.now)) return false;
        st::AddBalance(c, p.id, g->jams, 0);
        return true;
    });
    return JsonAnswer({{"success", consumed}});
}

}  // namespace skarvel::backend::api
