// Rides and the leaderboards they rank on.
#include "backend/api/Handlers.h"

#include <algorithm>
#include <set>

#include "backend/api/JsonWriter.h"
#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

// The longer distance wins, and on equal distance the shorter time. An exact tie is not better, so
// repeating a result does not replace the earlier best.
bool Better(int64_t d1, double t1, int64_t d2, double t2) { return d1 > d2 || (d1 == d2 && t1 < t2); }

}  // namespace

// Turns the store's changes after `since` into the form the boards take. The values are positional
// and must follow the field order of ranking::Change, as must the changes built in HandleRide.
std::vector<ranking::Change> BoardChanges(Connection& c, const std::string& level, int64_t since) {
    std::vector<ranking::Change> out;
    for (auto& ch : st::ChangesSince(c, level, since))
        out.push_back({ch.player, ch.distance, ch.seq, ch.time, std::move(ch.country),
                       {std::move(ch.nick), std::move(ch.vehicle), std::move(ch.ride), ch.progress, ch.finished,
                        ch.hasGhost}});
    return out;
}

namespace {

// Brings the level's in-memory order up to the committed state. Never inside a
// transaction: changes that might still roll back must not reach the boards.
void SyncBoard(Exchange& x, Connection& c, const std::string& level) {
    x.boards().sync(level, [&c](const std::string& lvl, int64_t since) { return BoardChanges(c, lvl, since); });
}

// Bests whose ghost never came rank once the grace time is over. Looked at no more than once a
// second per level, before the request leases its connection.
void PromoteOverdue(Exchange& x, const std::string& level) {
    const double grace = x.cfg().verify.graceSeconds;
    // A negative grace time means rides without a ghost are never promoted.
    if (grace < 0 || !x.cfg().verify.enabled) return;
    if (!x.sweepDue(level)) return;
    // Rounded up so that a fractional grace time is never cut short: 2.5 seconds counts as 3.
    const int64_t before = x.now - static_cast<int64_t>(std::ceil(grace));
    std::vector<st::Verification> due;
    {
        // The lease ends with this block, before the transaction below asks for a connection of
        // its own.
        auto c = x.db().lease();
        // At most 100 rides are taken per sweep, which bounds the work one request does for
        // others; the rest wait for a later sweep.
        due = st::Verifications(*c, "pending", level, before, 100);
    }
    if (due.empty()) return;
    x.db().transact([&](Connection& c) {
        for (st::Verification v : due) {
            // The list was read outside the transaction, so each ride's state is read again before
            // it is changed.
            auto now = st::VerificationOf(c, v.ride);
            if (!now || now->state != "pending") continue;  // its ghost arrived meanwhile
            v.state = "unchecked";
            v.reason = "no ghost within the grace time";
            v.at = x.now;
            st::SetVerification(c, v);
            auto best = st::BestOf(c, v.player, v.level);
            // Only a ride that is still the player's best concerns the boards. If a better one has
            // replaced it, just its verification is updated.
            if (best && best->ride == v.ride) st::TouchBest(c, v.player, v.level);
        }
        return true;
    });
}

// Other states, "unchecked" among them, do not keep a ride off the boards.
bool Unranked(const std::string& state) { return state == "pending" || state == "failed"; }

// Adds the avatar keys to the object currently open in `w`. Both the picture and the colour follow
// from the player id alone, so they stay the same between requests: with 5 avatars, player 7 gets
// index 2.
void Avatar(Exchange& x, JsonWriter& w, int64_t player) {
    if (!x.cfg().avatars.empty())
        w.key("avatarUrl").value(x.baseUrl() + std::string(kBase) + "/avatars/" +
                                 x.cfg().avatars[static_cast<size_t>(player) % x.cfg().avatars.size()]);
    // A steady pastel colour per player.
    uint64_t h = static_cast<uint64_t>(player) * 0x9E3779B97F4A7C15ull;
    // Maps one byte of the hash to 0.45..0.95 with two decimals, which keeps colours light: 0
    // gives 0.45, 128 gives 0.7 and 255 gives 0.95.
    auto channel = [&](int shift) { return std::round((0.45 + 0.5 * ((h >> shift) & 0xff) / 255.0) * 100) / 100; };
    w.key("avatarBackground").openArray().value(channel(8)).value(channel(24)).value(channel(40)).closeArray();
}

// The leaderboard object, serialised.
// `waiting`: the player's best as just written, still waiting for its ghost (saves looking it up).
std::string Board(Exchange& x, Connection& c, const st::Profile& p, const std::string& level, const std::string& scope,
                  bool synced = false, const std::optional<st::Best>& waiting = std::nullopt) {
    // The rank is stored beside the row because it can't be told from the position: friends may
    // tie, and the player's own row may follow a gap.
    struct Row {
        st::BoardRow data;
        int64_t rank;
    };
    std::vector<Row> rows;
    std::optional<Row> own;
    std::vector<Row> above;  // nearest first
    if (scope == "friends") {
        auto list = st::FriendRows(c, level, p.id, static_cast<int>(x.cfg().friendRows));
        for (size_t i = 0; i < list.size(); ++i) {
            // Ranks come from the position, which relies on the list being sorted best first. A
            // tie takes the rank of the row before it: if the first two of three friends are
            // equal, the ranks are 1, 1 and 3.
            int64_t rank = static_cast<int64_t>(i) + 1;
            if (i > 0 && list[i].distance == list[i - 1].distance && list[i].time == list[i - 1].time)
                rank = rows.back().rank;
            rows.push_back({list[i], rank});
            if (list[i].player == p.id) {
                own = rows.back();
                // Walks upwards from the player's row, so the nearest comes first: from index 7 it
                // takes 6, 5, 4, 3 and 2.
                for (size_t k = i; k-- > 0 && above.size() < 5;) above.push_back(rows[k]);
            }
        }
    } else {
        // An empty country selects the board of all players.
        const std::string country = scope == "country" ? p.country : "";
        if (!x.boards().ready(level)) {
            // The level's order is still loading in the background: ask the store directly.
            st::RankedBoard b = st::RankedFromStore(c, level, country, p.id, static_cast<int>(x.cfg().boardRows), 5);
            for (auto& e : b.top) rows.push_back({std::move(e.row), e.rank});
            if (b.own) {
                own = Row{b.own->row, b.own->rank};
                // A player below the shown rows is appended with their true rank, so a list of 10
                // may run from 1 to 10 and then 57. One who is already shown must not appear
                // twice.
                if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.data.player == p.id; }))
                    rows.push_back(*own);
            }
            for (auto& e : b.above) above.push_back({std::move(e.row), e.rank});
        } else {
        // The sync is skipped only when HandleRide has just put its own change on this board as
        // the next one in order.
        if (!synced) SyncBoard(x, c, level);
        ranking::BoardView v = x.boards().view(level, country, p.id, x.cfg().boardRows, 5);
        // Converts a board entry to the store's row type, so the code below treats rows from both
        // sources alike.
        auto row = [&](const ranking::Placed& e) {
            st::BoardRow r;
            r.player = e.key.player;
            r.nick = e.info.nick;
            r.vehicle = e.info.vehicle;
            r.ride = e.info.ride;
            r.distance = e.key.distance;
            r.seq = e.key.seq;
            r.time = e.key.time;
            r.progress = e.info.progress;
            r.finished = e.info.finished;
            r.hasGhost = e.info.hasGhost;
            return Row{std::move(r), e.rank};
        };
        for (const auto& e : v.top) rows.push_back(row(e));
        if (v.own) {
            own = row(*v.own);
            if (std::none_of(rows.begin(), rows.end(), [&](const Row& r) { return r.data.player == p.id; }))
                rows.push_back(*own);
        }
        for (const auto& e : v.above) above.push_back(row(e));
        }
    }
    if (!own && scope != "friends") {
        // A best still waiting for its ghost, or one that failed, shows to its owner alone,
        // where it would stand, marked unverified.
        auto b = waiting ? waiting : st::BestOf(c, p.id, level);
        // For a best just written, the pending verification is built here from known values, so
        // neither the best nor its state is read again.
        auto ver = waiting ? std::optional(st::Verification{b->ride, p.id, level, "pending", "", x.now})
                   : b     ? st::VerificationOf(c, b->ride)
                           : std::nullopt;
        if (b && ver && Unranked(ver->state)) {
            st::BoardRow r;
            r.player = p.id;
            r.nick = p.nick;
            r.vehicle = b->vehicle;
            r.ride = b->ride;
            r.distance = b->distance;
            r.time = b->time;
            r.progress = b->progress;
            r.finished = b->finished;
            r.verification = ver->state;
            // Finds the first row this ride beats. On an exact tie it goes below the row already
            // there.
            size_t at = 0;
            while (at < rows.size() && !Better(r.distance, r.time, rows[at].data.distance, rows[at].data.time)) ++at;
            // The rows after it keep their ranks, because for everyone else this ride does not
            // count. Placed between ranks 2 and 3 it shows 3, and so does the row that follows.
            int64_t rank = at == 0 ? 1 : rows[at - 1].rank + 1;
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), Row{r, rank});
            // Waiting for its ghost, it keeps the rank it would take; a failed ride has none.
            if (ver->state == "pending") {
                // Setting `own` gives a pending ride a rank in the answer and a ghost from the
                // rows above it. A failed ride leaves it empty, so its player is treated as having
                // no best.
                own = Row{std::move(r), rank};
                above.clear();
                // The insertion moved only the rows from `at` onwards, so the indexes below it
                // still name the better rides.
                for (size_t k = at; k-- > 0 && above.size() < 5;) above.push_back(rows[k]);
            }
        }
    }
    JsonWriter w;
    w.open().key("level").value(level).key("scope").value(scope);
    if (scope == "country") w.key("country").value(p.country);
    w.key("rows").openArray();
    for (const Row& r : rows) {
        w.open()
            .key("rank").value(r.rank)
            .key("nick").value(r.data.nick)
            .key("vehicle").value(r.data.vehicle)
            .key("distance").value(r.data.distance)
            .key("time").value(r.data.time)
            .key("finished").value(r.data.finished)
            .key("highlighted").value(r.data.player == p.id);
        // Written only for rides that do not rank; for the others the key is absent.
        if (Unranked(r.data.verification)) w.key("verified").value(false);
        Avatar(x, w, r.data.player);
        w.close();
    }
    w.closeArray();
    // The top-level "rank" is left out when the player has no place. The flag marks first place.
    if (own) w.key("rank").open().key("rank").value(own->rank).key("flag").value(own->rank == 1).close();
    // The ghost to race: the nearest better ride with a stored ghost; without a best of
    // their own, the last shown row; at the top, the player's own best.
    std::optional<Row> ghost;
    bool personal = false;
    if (own) {
        // `above` holds at most five rows, so a ghost further up the board is not offered.
        for (const Row& r : above)
            if (r.data.hasGhost) {
                ghost = r;
                break;
            }
        // The player's own ghost is used only when nobody is above them. If there are better rides
        // but none has a ghost, the answer carries no ghost at all.
        if (!ghost && above.empty() && own->data.hasGhost) {
            ghost = own;
            personal = true;
        }
    } else {
        // Searches from the bottom up, passing over rows without a ghost, so a newcomer gets the
        // weakest opponent shown.
        for (size_t i = rows.size(); i-- > 0;)
            if (rows[i].data.hasGhost) {
                ghost = rows[i];
                break;
            }
    }
    if (ghost) {
        w.key("ghost").open()
            .key("level").value(level)
            .key("ride").value(ghost->data.ride)
            .key("url").value(x.baseUrl() + std::string(kBase) + "/ghosts/" + ghost->data.ride + ".ghost")
            .key("distance").value(ghost->data.distance)
            .key("time").value(ghost->data.time)
            .key("progress").value(ghost->data.progress)
            .key("nick").value(ghost->data.nick)
            .key("id").value(std::to_string(ghost->data.player))
            .key("personalBest").value(personal);
        // The avatar is left out when the ghost is the player's own.
        if (!personal) Avatar(x, w, ghost->data.player);
        w.close();
    }
    w.close();
    // `out` is a member, so without the move the whole text would be copied.
    return std::move(w.out);
}

bool IsScope(const std::string& s) { return s == "friends" || s == "country" || s == "global"; }

// Gives a level one of two entries: rank and flag if the player has a best on it, or the price if
// it is still to be bought. A free level without a best has no entry.
ojson LevelsJson(Exchange& x, Connection& c, const st::Profile& p, const std::vector<st::Best>& bests) {
    ojson levels = ojson::object();
    for (const st::Best& b : bests) {
        // A board that is still loading is bypassed by asking the store. A best without a place,
        // such as one waiting for its ghost, gets rank 0 and no flag.
        int64_t rank = (x.boards().ready(b.level) ? x.boards().rank(b.level, "", p.id)
                                                   : st::RankFromStore(c, b.level, "", p.id))
                           .value_or(0);
        levels[b.level] = {{"rank", rank}, {"flag", rank == 1}};
    }
    // Open: a copied score or a best ride on it, as the player's state counts them.
    std::set<std::string> open;
    for (std::string& level : st::ScoredLevels(c, p.id)) open.insert(std::move(level));
    for (const st::Best& b : bests) open.insert(b.level);
    for (const LevelInfo& l : x.cfg().levels) {
        // Levels with a best are in `open`, so a price never overwrites a rank entry written
        // above.
        if (!l.price || open.count(l.id)) continue;
        levels[l.id] = {{"price", {{"jams", l.price->first}, {"coins", l.price->second}}}};
    }
    return levels;
}

}  // namespace

// Syncs the board of each level the player has a best on before the ranks are read. It leases its
// own connection and syncs, so call it after a transaction, not within one.
void AddLevels(Exchange& x, ojson& o, const st::Profile& p) {
    auto c = x.db().lease();
    std::vector<st::Best> bests = st::BestsOf(*c, p.id);
    for (const st::Best& b : bests) SyncBoard(x, *c, b.level);
    o["levels"] = LevelsJson(x, *c, p, bests);
}

// With no bests there are no ranks to read and no boards to sync, so this can run on the caller's
// connection, inside a transaction too. On false, `o` is unchanged and the caller still needs
// AddLevels.
bool AddLevelsWithoutBests(Exchange& x, Connection& c, ojson& o, const st::Profile& p) {
    std::vector<st::Best> bests = st::BestsOf(c, p.id);
    if (!bests.empty()) return false;
    o["levels"] = LevelsJson(x, c, p, bests);
    return true;
}

Response HandleLeaderboard(Exchange& x, const PathParams& params) {
    const std::string level = params["level"], scope = params["scope"];
    Identity id = x.identity();
    if (!IsIdentifier(level) || !x.cfg().level(level)) Fail(404, "unknown level");
    if (!IsScope(scope)) Fail(404, "unknown scope");
    // The body is optional and its content is not used, but if there is one it must parse.
    if (!x.req.body.empty()) ParseBody(x.req.body);
    if (scope != "friends") PromoteOverdue(x, level);
    auto c = x.db().lease();
    st::Profile p = x.authorize(*c, id, false, false);
    Response res;
    res.body = Board(x, *c, p, level, scope);
    return res;
}

// Checks the whole ride before touching the store. One transaction then records it, credits its
// coins and perhaps makes it the player's best; the boards are updated and the answer is built
// only after that has committed.
Response HandleRide(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    auto uuid = NormalizeUuid(Text(body, "uuid", 64));
    if (!uuid) Fail(400, "\"uuid\" must be a UUID");
    st::Ride r;
    r.uuid = *uuid;
    r.world = Ident(body, "world");
    r.level = Ident(body, "level");
    r.vehicle = Ident(body, "vehicle");
    r.reason = Text(body, "reason", 16);
    static const std::set<std::string> reasons = {"finish", "crash", "fuel", "user"};
    if (!reasons.count(r.reason)) Fail(400, "unknown \"reason\"");
    const LevelInfo* level = x.cfg().level(r.level);
    if (!level) Fail(422, "unknown level");
    // A level configured without a world accepts rides from any world.
    if (!level->world.empty() && level->world != r.world) Fail(422, "the level is not in that world");
    const json* up = Field(body, "upgrades");
    if (!up || !up->is_array() || up->empty() || up->size() > 4) Fail(400, "\"upgrades\" must be 1 to 4 integers");
    ojson upgrades = ojson::array();
    for (const json& e : *up) {
        if (!e.is_number_integer()) Fail(400, "\"upgrades\" must be integers");
        int64_t u = e.get<int64_t>();
        if (u < 1 || u > x.cfg().upgradeMaxLevel) Fail(422, "upgrade level out of range");
        upgrades.push_back(u);
    }
    // Stored as text rebuilt from the checked integers, not as the client sent it.
    r.upgrades = upgrades.dump();
    r.progress = OptNumber(body, "progress", 0, 1.001).value_or(0);
    r.completed = OptBool(body, "completed").value_or(false);
    r.distance = Int(body, "distance", 0, INT32_MAX);
    if (r.distance > level->length) Fail(422, "the distance is longer than the level");
    // Checked first because the next line reads the optional value without a test.
    if (!Field(body, "time")) Fail(400, "\"time\" is required");
    r.time = *OptNumber(body, "time", 0, x.cfg().maxRideTime);
    // With a top speed of 50, a ride of 10 seconds may cover up to 501. The extra 1 lets a very
    // short ride pass even with a time of 0.
    if (r.distance > x.cfg().maxSpeed * r.time + 1) Fail(422, "too fast to be true");
    r.coins = Int(body, "coins", 0, x.cfg().maxRideCoins);
    r.timestamp = Int(body, "timestamp", 0, INT64_MAX);
    if (std::llabs(r.timestamp - x.now) > x.cfg().timestampWindow) Fail(422, "the ride's timestamp is out of range");
    std::string scope = OptText(body, "leaderboardScope", 16).value_or("friends");
    if (!IsScope(scope)) Fail(400, "unknown \"leaderboardScope\"");
    r.receivedAt = x.now;

    // These two carry results out of the transaction, so the boards hear of the ride only once it
    // is committed.
    std::optional<ranking::Change> change;
    std::optional<st::Best> waiting;
    auto [profile, upload] = x.db().transact([&](Connection& c) {
        // Cleared on entry so that nothing is left from an earlier run should the transaction be
        // tried again.
        change.reset();
        waiting.reset();
        st::Profile p = x.authorize(c, id);
        r.player = p.id;
        if (!st::InsertRide(c, r)) {
            // Sent again: answer as before, change nothing.
            auto prev = st::RideByUuid(c, r.uuid);
            if (!prev || prev->player != p.id) Fail(409, "this ride belongs to another player");
            auto best = st::BestOf(c, p.id, r.level);
            // The ghost is asked for again if the ride is still the best and none is stored, so
            // losing the first answer does not lose the upload.
            bool want = best && best->ride == r.uuid && !st::Ghost(c, r.uuid);
            return std::make_pair(p, want);
        }
        // Coins are credited for each newly recorded ride, best or not. A repeated one returned
        // above, so it is never paid twice.
        st::AddBalance(c, p.id, 0, r.coins);
        auto best = st::BestOf(c, p.id, r.level);
        bool improved = !best || Better(r.distance, r.time, best->distance, best->time);
        if (improved) {
            st::Best b;
            b.player = p.id;
            b.level = r.level;
            b.ride = r.uuid;
            b.vehicle = r.vehicle;
            b.country = p.country;
            b.distance = r.distance;
            b.time = r.time;
            b.progress = r.progress;
            b.finished = r.completed;
            // The ghost is asked for; until it proves the ride the boards leave it out,
            // unless the operator ranks rides at once (a grace time of 0). Marked before it
            // becomes the best, the ride never counts on the store's boards in between.
            const bool wait = x.cfg().verify.enabled && x.cfg().verify.graceSeconds != 0;
            if (wait) st::SetVerification(c, {r.uuid, p.id, r.level, "pending", "", x.now});
            // SetBest has the last word and may still turn the ride down. The changes below use
            // `b.seq`, which is not filled in above, so they must come after this call.
            improved = st::SetBest(c, b);
            // Takes back the pending mark, since a ride that did not become the best needs no
            // ghost.
            if (!improved && wait) st::DropVerification(c, r.uuid);
            if (improved && !x.cfg().verify.enabled) {
                change = ranking::Change{p.id, b.distance, b.seq, b.time, p.country,
                                         {p.nick, b.vehicle, b.ride, b.progress, b.finished, false}};
            } else if (improved) {
                if (best) st::SupersedeVerification(c, best->ride);
                // "unchecked" counts as ranked, so with a grace time of 0 the ride appears at once
                // while its ghost is still requested.
                if (!wait) st::SetVerification(c, {r.uuid, p.id, r.level, "unchecked", "ranked before its ghost", x.now});
                // Submitted distances are never negative, so -1 tells a ride that must not rank
                // yet from a real result. The true distance travels in `waiting`, which Board
                // shows to the owner alone.
                change = ranking::Change{p.id, wait ? -1 : b.distance, b.seq, b.time, p.country,
                                         {p.nick, b.vehicle, b.ride, b.progress, b.finished, false}};
                if (wait) waiting = b;
            }
        }
        // The second value becomes "upload" in the answer: a ghost is wanted only for a new best.
        return std::make_pair(p, improved);
    });
    if (scope != "friends") PromoteOverdue(x, r.level);
    auto c = x.db().lease();
    // Our own committed change goes straight in; board() syncs only when others wrote too.
    bool fresh = change && scope != "friends" && x.boards().applyIfNext(r.level, *change);
    JsonWriter w;
    // Board returns finished JSON, so it is inserted raw; written as a value it would become a
    // quoted string.
    w.open().key("leaderboard").raw(Board(x, *c, profile, r.level, scope, fresh, waiting)).key("upload").value(upload).close();
    Response res;
    res.body = std::move(w.out);
    return res;
}

}  // namespace skarvel::backend::api
