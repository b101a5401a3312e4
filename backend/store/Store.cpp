/*
 * Keeps the backend's players, devices, rides, best results, ghosts and ghost checks in SQL,
 * worded once for SQLite and PostgreSQL with markers in braces where the two differ. Migrate has
 * to run first: it builds the tables, the rank indexes, and the triggers that keep best_counts in
 * step. Of the functions here only Migrate opens a transaction, so those that issue several
 * statements count on the caller to hold one around them. SetBest gives each write to a best a
 * fresh number from level_seq. Boards held elsewhere can follow those numbers through
 * ChangesSince, while RankedFromStore and RankFromStore answer straight from the tables.
 */
#include "backend/store/Store.h"

#include <algorithm>

namespace skarvel::backend::store {

namespace {

using P = std::vector<Value>;

// An absent string is bound as NULL, which keeps "no value" apart from an empty string when the
// column is read back.
Value Opt(const std::optional<std::string>& s) { return s ? Value(*s) : Value(nullptr); }
// Flags live in INTEGER columns; the readers below turn them back into bool with != 0.
int64_t B(bool b) { return b ? 1 : 0; }

// Each migration is a list of statements; versions are never edited once shipped, only added.
const std::vector<std::vector<const char*>>& Migrations() {
    // A list's place is its version: Migrate runs all[v - 1] for version v, so a new list must go
    // at the end. Statements run in the order written, which is why profiles comes before the
    // tables that reference it. The words in braces stand for text that differs between the two
    // dialects.
    static const std::vector<std::vector<const char*>> m = {
        // 1: initial schema
        {
            "CREATE TABLE profiles (id {ID}, uuid TEXT NOT NULL UNIQUE, invite TEXT NOT NULL UNIQUE,"
            " nick TEXT NOT NULL, country TEXT NOT NULL, jams BIGINT NOT NULL, coins BIGINT NOT NULL,"
            " coin_doubler_until BIGINT NOT NULL DEFAULT 0, offered_gift TEXT, created_at BIGINT NOT NULL)",
            "CREATE TABLE devices (uuid TEXT PRIMARY KEY, player_id BIGINT NOT NULL REFERENCES profiles(id),"
            " push_service TEXT, push_token TEXT, created_at BIGINT NOT NULL){KEYED}",
            "CREATE INDEX devices_player ON devices(player_id)",
            "CREATE TABLE accounts (provider TEXT NOT NULL, account TEXT NOT NULL,"
            " player_id BIGINT NOT NULL REFERENCES profiles(id), PRIMARY KEY (provider, account)){KEYED}",
            "CREATE INDEX accounts_player ON accounts(player_id)",
            "CREATE TABLE vehicles (player_id BIGINT NOT NULL REFERENCES profiles(id), vehicle TEXT NOT NULL,"
            " ord BIGINT NOT NULL, u0 BIGINT NOT NULL, u1 BIGINT NOT NULL, u2 BIGINT NOT NULL, u3 BIGINT NOT NULL,"
            " PRIMARY KEY (player_id, vehicle)){KEYED}",
            "CREATE TABLE scores (player_id BIGINT NOT NULL REFERENCES profiles(id), level TEXT NOT NULL,"
            " progress {REAL} NOT NULL, completed INTEGER NOT NULL, distance BIGINT NOT NULL, time {REAL} NOT NULL,"
            " PRIMARY KEY (player_id, level)){KEYED}",
            "CREATE TABLE rides (uuid TEXT PRIMARY KEY, player_id BIGINT NOT NULL REFERENCES profiles(id),"
            " world TEXT NOT NULL, level TEXT NOT NULL, vehicle TEXT NOT NULL, upgrades TEXT NOT NULL,"
            " reason TEXT NOT NULL, progress {REAL} NOT NULL, completed INTEGER NOT NULL, distance BIGINT NOT NULL,"
            " time {REAL} NOT NULL, coins BIGINT NOT NULL, timestamp BIGINT NOT NULL, received_at BIGINT NOT NULL){KEYED}",
            "CREATE TABLE best (level TEXT NOT NULL, player_id BIGINT NOT NULL REFERENCES profiles(id),"
            " ride_uuid TEXT NOT NULL, vehicle TEXT NOT NULL, country TEXT NOT NULL, distance BIGINT NOT NULL,"
            " time {REAL} NOT NULL, progress {REAL} NOT NULL, finished INTEGER NOT NULL, seq BIGINT NOT NULL,"
            " PRIMARY KEY (player_id, level)){KEYED}",
            "CREATE INDEX best_level_seq ON best(level, seq)",
            "CREATE TABLE level_seq (level TEXT PRIMARY KEY, seq BIGINT NOT NULL){KEYED}",
            "CREATE TABLE ghosts (ride_uuid TEXT PRIMARY KEY, data {BLOB} NOT NULL, created_at BIGINT NOT NULL)",
            "CREATE TABLE friends (player_id BIGINT NOT NULL REFERENCES profiles(id),"
            " friend_id BIGINT NOT NULL REFERENCES profiles(id), claimed BIGINT NOT NULL DEFAULT 0,"
            " created_at BIGINT NOT NULL, PRIMARY KEY (player_id, friend_id)){KEYED}",
            "CREATE TABLE handouts (player_id BIGINT NOT NULL, kind TEXT NOT NULL, item TEXT NOT NULL,"
            " at BIGINT NOT NULL, PRIMARY KEY (player_id, kind, item)){KEYED}",
            "CREATE TABLE events (uuid TEXT PRIMARY KEY, player_id BIGINT NOT NULL, event TEXT NOT NULL,"
            " value BIGINT NOT NULL, data TEXT NOT NULL, received_at BIGINT NOT NULL)",
            "CREATE TABLE app_links (id {ID}, player_id BIGINT NOT NULL, url TEXT NOT NULL,"
            " received_at BIGINT NOT NULL)",
        },
        // 2: answers of re-sendable requests, devices handed out by resets, friend rewards per day
        {
            "CREATE TABLE request_ids (player_id BIGINT NOT NULL, request_id TEXT NOT NULL, path TEXT NOT NULL,"
            " status BIGINT NOT NULL, answer TEXT NOT NULL, at BIGINT NOT NULL, seq BIGINT NOT NULL,"
            " PRIMARY KEY (player_id, request_id)){KEYED}",
            "ALTER TABLE devices ADD COLUMN replaces TEXT",
            "ALTER TABLE devices ADD COLUMN issued BIGINT NOT NULL DEFAULT 0",
            "CREATE TABLE reward_days (player_id BIGINT NOT NULL, day BIGINT NOT NULL, gems BIGINT NOT NULL,"
            " PRIMARY KEY (player_id, day)){KEYED}",
        },
        // 3: how each best ride's ghost was checked; pending and failed bests stay off the boards
        {
            "CREATE TABLE verifications (ride_uuid TEXT PRIMARY KEY, player_id BIGINT NOT NULL, level TEXT NOT NULL,"
            " state TEXT NOT NULL, reason TEXT NOT NULL, at BIGINT NOT NULL){KEYED}",
            "CREATE INDEX verifications_state ON verifications(state, level, at)",
        },
    };
    return m;
}

// Reads by position, so the indexes must follow the order of kProfileCols. BoundProfile appends
// one more column after these nine and reads it itself.
Profile ReadProfile(const Rows& r, size_t i) {
    Profile p;
    p.id = r.i64(i, 0);
    p.uuid = r.text(i, 1);
    p.invite = r.text(i, 2);
    p.nick = r.text(i, 3);
    p.country = r.text(i, 4);
    p.jams = r.i64(i, 5);
    p.coins = r.i64(i, 6);
    p.coinDoublerUntil = r.i64(i, 7);
    // offered_gift is the one column in this list that may be NULL; it stays unset in the profile
    // then.
    if (!r.isNull(i, 8)) p.offeredGift = r.text(i, 8);
    return p;
}

// Shared by the SELECTs and by the RETURNING in CreateProfile. BoundProfile splits this text at
// its commas to put a table alias before each name, so keep it to plain column names: an
// expression with a comma inside would be cut in two. A new column goes at the end, with a
// matching read in ReadProfile and a higher flag index in BoundProfile.
constexpr const char* kProfileCols = "id, uuid, invite, nick, country, jams, coins, coin_doubler_until, offered_gift";

// Both query texts take the key as their single parameter; `lock` only chooses which one runs. No
// matching row gives nullopt.
std::optional<Profile> ProfileWhere(Connection& c, const char* sql, const char* sqlLocked, Value key, bool lock) {
    Rows r = c.exec(lock ? sqlLocked : sql, {std::move(key)});
    if (r.empty()) return std::nullopt;
    return ReadProfile(r, 0);
}

// The indexes follow the column list that BestOf and BestsOf both spell out; change all three
// together.
Best ReadBest(const Rows& r, size_t i) {
    Best b;
    b.player = r.i64(i, 0);
    b.level = r.text(i, 1);
    b.ride = r.text(i, 2);
    b.vehicle = r.text(i, 3);
    b.country = r.text(i, 4);
    b.distance = r.i64(i, 5);
    b.time = r.f64(i, 6);
    b.progress = r.f64(i, 7);
    b.finished = r.i64(i, 8) != 0;
    b.seq = r.i64(i, 9);
    return b;
}

// The indexes follow kBoardSelect. The verification text is empty for a ride that has no check,
// since the query turns the missing row into ''.
BoardRow ReadBoardRow(const Rows& r, size_t i) {
    BoardRow b;
    b.player = r.i64(i, 0);
    b.nick = r.text(i, 1);
    b.vehicle = r.text(i, 2);
    b.ride = r.text(i, 3);
    b.distance = r.i64(i, 4);
    b.time = r.f64(i, 5);
    b.progress = r.f64(i, 6);
    b.finished = r.i64(i, 7) != 0;
    b.seq = r.i64(i, 8);
    b.hasGhost = r.i64(i, 9) != 0;
    b.verification = r.text(i, 10);
    return b;
}

// Counts of ranked bests per level, scope (country, or '' for the global board) and distance,
// so a rank is a sum over a few rows instead of a walk over every longer ride. Grain 0 counts
// each distance, grain 1 each run of kCountSpan distances: the entries longer than d are the
// coarse runs above d's run plus the single distances above d inside it. Derived data, kept in
// step by triggers on every write to the best rides and their checks, whoever writes them.
constexpr int64_t kCountSpan = 64;

// A best counts while it is not removed and its ghost check is neither pending nor failed.
std::string RankedSql(const std::string& rec) {
    // `rec` is put before each column of the best, so the same condition serves a table alias and
    // a trigger's NEW or OLD. The bare ride_uuid inside the subquery is the one of verifications,
    // as the inner table's names win there. RemoveBests marks a removed best with distance -1,
    // hence the test on distance.
    return rec + ".distance >= 0 AND NOT EXISTS (SELECT 1 FROM verifications WHERE ride_uuid = " + rec +
           ".ride_uuid AND state IN ('pending', 'failed'))";
}
// Here `rec` is a row of verifications, not of best: the condition tells whether that check keeps
// its ride off the boards.
std::string UnrankedStateSql(const std::string& rec) { return rec + ".state IN ('pending', 'failed')"; }

// Adds `delta` to the four rows of the best `rec` (a trigger's NEW or OLD, or `b` read from
// `from`); a best without a country counts on the global board alone.
std::string CountsAddSql(const std::string& rec, const std::string& delta, const std::string& from = "",
                         const std::string& where = "") {
    // The small table k yields one row for each pairing of board (global or country) and grain. A
    // best at distance 130 with a country adds delta to bucket 130 at grain 0 and bucket 130 / 64
    // = 2 at grain 1, on both boards; with no country the WHERE keeps just the two global rows.
    // `from` is placed right before k, so it must end with a comma. Taking out uses delta -1
    // through the same upsert, so a bucket may stay behind with n = 0, which adds nothing to a
    // sum.
    const std::string span = std::to_string(kCountSpan);
    return "INSERT INTO best_counts (level, country, grain, bucket, n) SELECT " + rec + ".level, CASE k.c WHEN 0 THEN ''"
           " ELSE " + rec + ".country END, k.g, CASE k.g WHEN 0 THEN " + rec + ".distance ELSE " + rec + ".distance / " +
           span + " END, " + delta + " FROM " + from +
           "(SELECT 0 AS c, 0 AS g UNION ALL SELECT 1, 0 UNION ALL SELECT 0, 1 UNION ALL SELECT 1, 1) k"
           " WHERE (k.c = 0 OR " + rec + ".country <> '')" + where +
           " ON CONFLICT (level, country, grain, bucket) DO UPDATE SET n = best_counts.n + excluded.n";
}
// The same for the best whose check `rec` (a verifications row) is.
std::string CountsAddForCheckSql(const std::string& rec, const std::string& delta) {
    // The best is found by its key (player, level) and must still hold the checked ride. A check
    // of a ride that has since been beaten therefore matches no row and leaves the counts alone,
    // and so does one whose best was removed.
    return CountsAddSql("b", delta, "best b, ",
                        " AND b.player_id = " + rec + ".player_id AND b.level = " + rec + ".level AND b.ride_uuid = " +
                            rec + ".ride_uuid AND b.distance >= 0");
}

// An update of a best that leaves what it counts for alone (a new change number, a ghost's
// arrival) counts out and in again on the same rows: nothing to do.
constexpr const char* kCountedChange =
    "(OLD.level <> NEW.level OR OLD.country <> NEW.country OR OLD.distance <> NEW.distance"
    " OR OLD.ride_uuid <> NEW.ride_uuid)";

// Runs at each Migrate, after the numbered versions, because it needs best and verifications to
// exist. The table is filled only when it is missing. After a change to kCountSpan or to the rule
// for what is ranked, existing counts no longer fit the triggers, so the table has to be dropped
// to be counted afresh.
void EnsureBestCounts(Connection& c, Dialect d) {
    // SQLite lists its tables in sqlite_master; in PostgreSQL to_regclass gives NULL for a name
    // that does not exist.
    bool have = d == Dialect::Sqlite
                    ? !c.exec("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'best_counts'").empty()
                    : c.exec("SELECT to_regclass('best_counts') IS NOT NULL").i64(0, 0) != 0;
    if (!have) {
        // The primary key is the conflict target of CountsAddSql and also serves CountBetter,
        // which fixes level, country and grain and sums over a range of buckets.
        c.exec("CREATE TABLE best_counts (level TEXT NOT NULL, country TEXT NOT NULL, grain INTEGER NOT NULL,"
               " bucket BIGINT NOT NULL, n BIGINT NOT NULL, PRIMARY KEY (level, country, grain, bucket)){KEYED}");
        const std::string span = std::to_string(kCountSpan);
        // Counts the bests already stored, with the same four-way split and the same bucket
        // formulas as CountsAddSql. The two must agree, or the triggers would later take a best
        // out of a different row than the one it was counted in here.
        c.exec("INSERT INTO best_counts (level, country, grain, bucket, n)"
               " SELECT b.level, CASE k.c WHEN 0 THEN '' ELSE b.country END, k.g,"
               " CASE k.g WHEN 0 THEN b.distance ELSE b.distance / " + span + " END, COUNT(*)"
               " FROM best b, (SELECT 0 AS c, 0 AS g UNION ALL SELECT 1, 0 UNION ALL SELECT 0, 1 UNION ALL SELECT 1, 1) k"
               " WHERE (k.c = 0 OR b.country <> '') AND " + RankedSql("b") +
               " GROUP BY b.level, CASE k.c WHEN 0 THEN '' ELSE b.country END, k.g,"
               " CASE k.g WHEN 0 THEN b.distance ELSE b.distance / " + span + " END");
    }
    if (d == Dialect::Sqlite) {
        // `when` is just NEW or OLD, the row to test; the condition itself is built around it in
        // the loop below. `event` is pasted into the statement and also examined to pick that
        // condition.
        struct Trigger {
            const char *name, *event, *when;
            std::string body;
        };
        // A SQLite trigger has a single WHEN, while the old and the new row of an update may
        // differ in whether they are ranked, so each update gets two triggers. A ranked best going
        // from distance 100 to 130 takes 1 from buckets 100 (grain 0) and 1 (grain 1) and adds 1
        // to buckets 130 and 2. A check going from pending to failed adds 1 and takes 1 away,
        // which leaves the counts as they were.
        const Trigger triggers[] = {
            {"best_counts_best_insert", "INSERT ON best", "NEW", CountsAddSql("NEW", "1")},
            {"best_counts_best_update_old", "UPDATE ON best", "OLD", CountsAddSql("OLD", "-1")},
            {"best_counts_best_update_new", "UPDATE ON best", "NEW", CountsAddSql("NEW", "1")},
            {"best_counts_best_delete", "DELETE ON best", "OLD", CountsAddSql("OLD", "-1")},
            // A check leaving the unranked states puts its best back; one entering them takes it out.
            {"best_counts_check_insert", "INSERT ON verifications", "NEW", CountsAddForCheckSql("NEW", "-1")},
            {"best_counts_check_update_old", "UPDATE ON verifications", "OLD", CountsAddForCheckSql("OLD", "1")},
            {"best_counts_check_update_new", "UPDATE ON verifications", "NEW", CountsAddForCheckSql("NEW", "-1")},
            {"best_counts_check_delete", "DELETE ON verifications", "OLD", CountsAddForCheckSql("OLD", "1")},
        };
        // IF NOT EXISTS leaves a trigger of that name as it is, so a changed body reaches an
        // existing SQLite database only after the old trigger is dropped. The PostgreSQL branch
        // replaces its functions and triggers each time.
        for (const Trigger& t : triggers) {
            // Triggers on best test the best itself, those on verifications test the state of the
            // check.
            bool onBest = std::string_view(t.event).find("ON best") != std::string_view::npos;
            // rfind with position 0 can match only at the start, so this asks whether the event
            // begins with UPDATE.
            bool update = std::string_view(t.event).rfind("UPDATE", 0) == 0;
            // kCountedChange names both OLD and NEW, which exist together only in an update, so it
            // must not be added to the insert and delete triggers.
            c.exec(std::string("CREATE TRIGGER IF NOT EXISTS ") + t.name + " AFTER " + t.event + " WHEN " +
                   (onBest ? RankedSql(t.when) : UnrankedStateSql(t.when)) +
                   (onBest && update ? " AND " + std::string(kCountedChange) : "") + " BEGIN " + t.body + "; END");
        }
        return;
    }
    // PostgreSQL: a check changes under the level's counter row, as every best does, so a best
    // and its check written at once by two transactions are counted in one order.
    c.exec("CREATE OR REPLACE FUNCTION best_counts_best() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
           " IF TG_OP = 'UPDATE' THEN IF NOT (" + std::string(kCountedChange) + ") THEN RETURN NULL; END IF; END IF;"
           " IF TG_OP <> 'INSERT' THEN IF " + RankedSql("OLD") + " THEN " + CountsAddSql("OLD", "-1") +
           "; END IF; END IF;"
           " IF TG_OP <> 'DELETE' THEN IF " + RankedSql("NEW") + " THEN " + CountsAddSql("NEW", "1") +
           "; END IF; END IF;"
           " RETURN NULL; END $$");
    // PERFORM runs the query for its lock alone: it holds the level_seq row that SetBest
    // increments, so SetBest and a check change on the same level wait for each other. Without it,
    // each transaction could miss the other's uncommitted row, and the best would be counted
    // wrongly. The returned NULL has no effect in an AFTER trigger.
    c.exec("CREATE OR REPLACE FUNCTION best_counts_check() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
           " IF TG_OP <> 'INSERT' THEN IF " + UnrankedStateSql("OLD") +
           " THEN PERFORM 1 FROM level_seq WHERE level = OLD.level FOR UPDATE; " + CountsAddForCheckSql("OLD", "1") +
           "; END IF; END IF;"
           " IF TG_OP <> 'DELETE' THEN IF " + UnrankedStateSql("NEW") +
           " THEN PERFORM 1 FROM level_seq WHERE level = NEW.level FOR UPDATE; " + CountsAddForCheckSql("NEW", "-1") +
           "; END IF; END IF;"
           " RETURN NULL; END $$");
    // One trigger covers all three events; the function tells them apart by TG_OP.
    c.exec("CREATE OR REPLACE TRIGGER best_counts_best AFTER INSERT OR UPDATE OR DELETE ON best"
           " FOR EACH ROW EXECUTE FUNCTION best_counts_best()");
    c.exec("CREATE OR REPLACE TRIGGER best_counts_check AFTER INSERT OR UPDATE OR DELETE ON verifications"
           " FOR EACH ROW EXECUTE FUNCTION best_counts_check()");
}

}  // namespace

// Gives 0 for a database with no version applied yet. The schema_migrations table must exist, so
// Migrate creates it before calling this.
int SchemaVersion(Connection& c) {
    Rows r = c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return static_cast<int>(r.i64(0, 0));
}

// Brings the database up to the last version in Migrations() and returns that version. Everything
// runs on the one connection that transact hands in, so the version rows are written together with
// the changes they record.
int Migrate(Database& db) {
    const auto& all = Migrations();
    return db.transact([&](Connection& c) {
        // Held until the transaction ends. Of two servers starting together, the second waits here
        // and then reads the version the first one left, instead of creating the same tables
        // again.
        if (db.dialect() == Dialect::Postgres) c.exec("SELECT pg_advisory_xact_lock(7270011)");
        c.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY,"
               " applied_at BIGINT NOT NULL)");
        int have = SchemaVersion(c);
        // A database written by a later server may hold tables and rules this code would not
        // respect, so the start is refused rather than carried on.
        if (have > static_cast<int>(all.size()))
            throw DbError(DbError::Kind::Other, "database schema version " + std::to_string(have) +
                                                    " is newer than this server knows");
        // With version 1 applied and three lists known, this runs all[1] and all[2] and records
        // versions 2 and 3. With nothing to do the loop body is skipped.
        for (int v = have + 1; v <= static_cast<int>(all.size()); ++v) {
            for (const char* stmt : all[v - 1]) c.exec(stmt);
            c.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                   P{int64_t(v), int64_t(::time(nullptr))});
        }
        // Indexes no stored data depends on, kept out of the numbered versions: boards answered
        // straight from the store walk these in rank order.
        c.exec("CREATE INDEX IF NOT EXISTS best_rank ON best(level, distance DESC, time, seq)");
        // The country comes before the distance, so that a country's board can be walked in rank
        // order without passing over the rows of other countries.
        c.exec("CREATE INDEX IF NOT EXISTS best_rank_country ON best(level, country, distance DESC, time, seq)");
        // Must come after the version loop: on an empty database the tables it reads and puts
        // triggers on are created there.
        EnsureBestCounts(c, db.dialect());
        return static_cast<int>(all.size());
    });
}

// Pass forUpdate when the row is to be changed on the strength of what was read; it selects the
// text with the {FOR_UPDATE} marker. The query strings are static, so the pointers handed to
// ProfileWhere stay valid.
std::optional<Profile> ProfileByUuid(Connection& c, const std::string& uuid, bool forUpdate) {
    static const std::string q = std::string("SELECT ") + kProfileCols + " FROM profiles WHERE uuid = ?";
    static const std::string ql = q + "{FOR_UPDATE}";
    return ProfileWhere(c, q.c_str(), ql.c_str(), uuid, forUpdate);
}

std::optional<Profile> ProfileById(Connection& c, int64_t id, bool forUpdate) {
    static const std::string q = std::string("SELECT ") + kProfileCols + " FROM profiles WHERE id = ?";
    static const std::string ql = q + "{FOR_UPDATE}";
    return ProfileWhere(c, q.c_str(), ql.c_str(), id, forUpdate);
}

// Returns nullopt when the uuid or the invite is already taken, since ON CONFLICT without a target
// covers both unique columns; the existing profile is left alone. The nick contains the id, which
// is known only after the insert, so the row starts with an empty nick and is updated at once.
std::optional<Profile> CreateProfile(Connection& c, const std::string& uuid, const std::string& invite,
                                     const std::string& nickPrefix, const std::string& country, int64_t jams,
                                     int64_t coins, int64_t now) {
    static const std::string q =
        std::string("INSERT INTO profiles (uuid, invite, nick, country, jams, coins, created_at) VALUES (?, ?, '', ?, ?, ?, ?)"
                    " ON CONFLICT DO NOTHING RETURNING ") + kProfileCols;
    Rows r = c.exec(q, P{uuid, invite, country, jams, coins, now});
    if (r.empty()) return std::nullopt;
    Profile p = ReadProfile(r, 0);
    // A prefix "Rider" and id 42 give "Rider42". The copy in hand is changed along with the row,
    // so the caller gets the profile as stored.
    p.nick = nickPrefix + std::to_string(p.id);
    c.exec("UPDATE profiles SET nick = ? WHERE id = ?", P{p.nick, p.id});
    return p;
}

// Finds the profile only if the device is bound to it: both uuids must fit the same joined row. An
// unknown device and a device of another player give the same nullopt. deviceFromReset is set as
// long as the device was handed out by a reset and has not been through ConfirmDevice.
std::optional<Profile> BoundProfile(Connection& c, const std::string& uuid, const std::string& device,
                                    bool forUpdate) {
    // Turns "id, uuid" into "p.id, p.uuid", and so on for each column. The alias is needed because
    // devices has a uuid column as well, and the bare name would be ambiguous in the join. The
    // text is built once, on first use.
    static const std::string q = [] {
        std::string cols;
        for (std::string_view rest = kProfileCols; !rest.empty();) {
            auto comma = rest.find(',');
            std::string_view col = rest.substr(0, comma);
            while (!col.empty() && col.front() == ' ') col.remove_prefix(1);
            cols += (cols.empty() ? "p." : ", p.") + std::string(col);
            // After the last name there is no comma left; `rest` becomes empty, which ends the
            // loop.
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return "SELECT " + cols +
               ", CASE WHEN d.replaces IS NULL THEN 0 ELSE 1 END FROM devices d JOIN profiles p ON p.id = d.player_id"
               " WHERE d.uuid = ? AND p.uuid = ?";
    }();
    static const std::string ql = q + "{FOR_UPDATE}";
    Rows r = c.exec(forUpdate ? ql : q, {device, uuid});
    if (r.empty()) return std::nullopt;
    Profile p = ReadProfile(r, 0);
    // Index 9 is the CASE column, right behind the nine of kProfileCols; it moves if that list
    // grows.
    p.deviceFromReset = r.i64(0, 9) != 0;
    return p;
}

std::optional<int64_t> DeviceOwner(Connection& c, const std::string& device) {
    Rows r = c.exec("SELECT player_id FROM devices WHERE uuid = ?", P{device});
    if (r.empty()) return std::nullopt;
    return r.i64(0, 0);
}

// The first binding wins. The result is the player who owns the device afterwards, which may be
// someone other than `player`, so the caller has to compare. An existing binding is not moved.
int64_t BindDevice(Connection& c, const std::string& device, int64_t player, int64_t now) {
    Rows r = c.exec("INSERT INTO devices (uuid, player_id, created_at) VALUES (?, ?, ?) ON CONFLICT (uuid) DO NOTHING",
                    P{device, player, now});
    if (r.affected == 1) return player;
    return *DeviceOwner(c, device);
}

void UnbindDevice(Connection& c, const std::string& device) { c.exec("DELETE FROM devices WHERE uuid = ?", P{device}); }

// Adds a device that is to take the place of `replaces`. Both stay bound until ConfirmDevice is
// called for the new one, so a player whose reset answer got lost can still use the old device.
void BindResetDevice(Connection& c, const std::string& device, const std::string& replaces, int64_t player,
                     int64_t now, int keep) {
    // `issued` numbers the devices handed out to a player. Ordinary devices have 0, so the first
    // one handed out gets 1. The pruning below sorts by this number rather than by created_at,
    // which two resets may share.
    Rows n = c.exec("SELECT COALESCE(MAX(issued), 0) + 1 FROM devices WHERE player_id = ?", P{player});
    c.exec("INSERT INTO devices (uuid, player_id, created_at, replaces, issued) VALUES (?, ?, ?, ?, ?)",
           P{device, player, now, replaces, n.i64(0, 0)});
    // Handed out but never used: only the newest few stay valid credentials.
    Rows pending = c.exec("SELECT uuid FROM devices WHERE player_id = ? AND replaces IS NOT NULL ORDER BY issued DESC",
                          P{player});
    // With keep = 3 and pending devices numbered 5, 4, 3 and 2, index 3 is the one numbered 2, and
    // it is dropped. The lower bound of 1 protects index 0, the device just inserted, and keeps a
    // negative value out of the cast to size_t.
    for (size_t i = static_cast<size_t>(std::max(keep, 1)); i < pending.size(); ++i)
        UnbindDevice(c, pending.text(i, 0));
}

// Settles a reset once the new device is in use. If A was replaced by B and then, after another
// try, by C, confirming C deletes A, which was replaced, and B, which was to replace the same
// device. An unknown device or one already confirmed returns early, so calling this on each
// request does no harm.
void ConfirmDevice(Connection& c, const std::string& device) {
    Rows r = c.exec("SELECT replaces, player_id FROM devices WHERE uuid = ? AND replaces IS NOT NULL", P{device});
    if (r.empty()) return;
    std::string old = r.text(0, 0);
    int64_t player = r.i64(0, 1);
    c.exec("DELETE FROM devices WHERE player_id = ? AND uuid <> ? AND (uuid = ? OR replaces = ?)",
           P{player, device, old, old});
    // With replaces cleared the device is an ordinary one: BindResetDevice no longer sees it as
    // pending, and BoundProfile reports it as not from a reset.
    c.exec("UPDATE devices SET replaces = NULL WHERE uuid = ?", P{device});
}

std::vector<std::string> DevicesOf(Connection& c, int64_t player) {
    Rows r = c.exec("SELECT uuid FROM devices WHERE player_id = ? ORDER BY uuid", P{player});
    std::vector<std::string> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(r.text(i, 0));
    return out;
}

// Reserves a request id for a player before the work is done. nullopt means the id was new: the
// caller does the work and stores the result with SetAnswer. Otherwise the earlier entry comes
// back; its status is 0 as long as no answer has been set. The path returned is the stored one,
// which lets the caller notice an id used again for a different request.
std::optional<StoredAnswer> ClaimRequest(Connection& c, int64_t player, const std::string& id, const std::string& path,
                                         int64_t now) {
    // Numbers a player's requests in order of arrival. SetAnswer trims by this number, so requests
    // with the same time still have a clear order.
    Rows n = c.exec("SELECT COALESCE(MAX(seq), 0) + 1 FROM request_ids WHERE player_id = ?", P{player});
    Rows r = c.exec("INSERT INTO request_ids (player_id, request_id, path, status, answer, at, seq)"
                    " VALUES (?, ?, ?, 0, '', ?, ?) ON CONFLICT (player_id, request_id) DO NOTHING",
                    P{player, id, path, now, n.i64(0, 0)});
    if (r.affected == 1) return std::nullopt;
    Rows a = c.exec("SELECT path, status, answer FROM request_ids WHERE player_id = ? AND request_id = ?",
                    P{player, id});
    // The insert was refused, yet the row can't be read. That is reported as a request without an
    // answer, not as a successful claim.
    if (a.empty()) return StoredAnswer{path, 0, ""};
    return StoredAnswer{a.text(0, 0), a.i64(0, 1), a.text(0, 2)};
}

// Fills in the entry made by ClaimRequest, then trims the player's old entries by number and by
// age. If there is no such entry, the update changes nothing.
void SetAnswer(Connection& c, int64_t player, const std::string& id, int64_t status, const std::string& answer,
               int64_t now, int64_t maxAge, int keep) {
    c.exec("UPDATE request_ids SET status = ?, answer = ? WHERE player_id = ? AND request_id = ?",
           P{status, answer, player, id});
    // Skips the newest `keep` entries and reads the next one. With keep = 3 and numbers 9, 8, 7,
    // 6, 5 it finds 6, so `below` is 7 and the entries 6 and 5 go.
    Rows cut = c.exec("SELECT seq FROM request_ids WHERE player_id = ? ORDER BY seq DESC LIMIT 1 OFFSET ?",
                      P{player, int64_t(std::max(keep, 1))});
    // With no more than `keep` entries there is nothing to cut. The limit 0 lies under every
    // number, as they start at 1, and only the age still counts.
    int64_t below = cut.empty() ? 0 : cut.i64(0, 0) + 1;
    c.exec("DELETE FROM request_ids WHERE player_id = ? AND (at < ? OR seq < ?)", P{player, now - maxAge, below});
}

// A day without a row means nothing was given yet.
int64_t RewardsOnDay(Connection& c, int64_t player, int64_t day) {
    Rows r = c.exec("SELECT gems FROM reward_days WHERE player_id = ? AND day = ?", P{player, day});
    return r.empty() ? 0 : r.i64(0, 0);
}

// Adds to the day's total in one statement, so two rewards given at the same time are both
// counted.
void AddRewardsOnDay(Connection& c, int64_t player, int64_t day, int64_t gems) {
    c.exec("INSERT INTO reward_days (player_id, day, gems) VALUES (?, ?, ?)"
           " ON CONFLICT (player_id, day) DO UPDATE SET gems = reward_days.gems + excluded.gems",
           P{player, day, gems});
    // Keeps the day before as well: a reward on day 10 deletes day 8 and older, while 9 and 10
    // stay.
    c.exec("DELETE FROM reward_days WHERE player_id = ? AND day < ?", P{player, day - 1});
}

// Only updates: a device that is not bound gets no row, and the caller is not told.
void SetPush(Connection& c, const std::string& device, const std::string& service, const std::string& token) {
    c.exec("UPDATE devices SET push_service = ?, push_token = ? WHERE uuid = ?", P{service, token, device});
}

// An unknown device and one that has not registered for push both give nullopt.
std::optional<std::pair<std::string, std::string>> Push(Connection& c, const std::string& device) {
    Rows r = c.exec("SELECT push_service, push_token FROM devices WHERE uuid = ? AND push_service IS NOT NULL",
                    P{device});
    if (r.empty()) return std::nullopt;
    return std::make_pair(r.text(0, 0), r.text(0, 1));
}

// Passing no gift clears the offer by writing NULL.
void SetOfferedGift(Connection& c, int64_t player, const std::optional<std::string>& gift) {
    c.exec("UPDATE profiles SET offered_gift = ? WHERE id = ?", P{Opt(gift), player});
}

// Overwrites the stored time. Extending a doubler that is still running is up to the caller, who
// has to work out the new end.
void SetCoinDoubler(Connection& c, int64_t player, int64_t until) {
    c.exec("UPDATE profiles SET coin_doubler_until = ? WHERE id = ?", P{until, player});
}

std::optional<int64_t> AccountOwner(Connection& c, const std::string& provider, const std::string& account) {
    Rows r = c.exec("SELECT player_id FROM accounts WHERE provider = ? AND account = ?", P{provider, account});
    if (r.empty()) return std::nullopt;
    return r.i64(0, 0);
}

// An account belongs to one player at a time. Linking it again moves it to the new player, while a
// player may hold several accounts.
void LinkAccount(Connection& c, const std::string& provider, const std::string& account, int64_t player) {
    c.exec("INSERT INTO accounts (provider, account, player_id) VALUES (?, ?, ?)"
           " ON CONFLICT (provider, account) DO UPDATE SET player_id = excluded.player_id",
           P{provider, account, player});
}

std::vector<std::pair<std::string, std::string>> Accounts(Connection& c, int64_t player) {
    Rows r = c.exec("SELECT provider, account FROM accounts WHERE player_id = ? ORDER BY provider, account",
                    P{player});
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < r.size(); ++i) out.emplace_back(r.text(i, 0), r.text(i, 1));
    return out;
}

// Puts together a player's state: balance, vehicles and scores from the stored copy, with each
// score then improved by the player's best ride on that level. An unknown player gives a default
// State, which looks the same as a player with nothing.
State LoadState(Connection& c, int64_t player) {
    State s;
    Rows p = c.exec("SELECT jams, coins FROM profiles WHERE id = ?", P{player});
    if (p.empty()) return s;
    s.jams = p.i64(0, 0);
    s.coins = p.i64(0, 1);
    // `ord` gives back the order in which the vehicles were first stored; the upgrades follow as
    // u0 to u3.
    Rows v = c.exec("SELECT vehicle, u0, u1, u2, u3 FROM vehicles WHERE player_id = ? ORDER BY ord", P{player});
    for (size_t i = 0; i < v.size(); ++i)
        s.vehicles.push_back({v.text(i, 0), {v.i64(i, 1), v.i64(i, 2), v.i64(i, 3), v.i64(i, 4)}});
    Rows sc = c.exec("SELECT level, progress, completed, distance, time FROM scores WHERE player_id = ? ORDER BY level",
                     P{player});
    for (size_t i = 0; i < sc.size(); ++i)
        s.scores.emplace_back(sc.text(i, 0), Score{sc.f64(i, 1), sc.i64(i, 2) != 0, sc.i64(i, 3), sc.f64(i, 4)});
    // Rides improve the copy through the best table rather than writing the copy each time.
    for (const Best& b : BestsOf(c, player)) {
        // A level can have a best but no stored score, for example after a first ride there. It is
        // appended, which is why the list is sorted again at the end.
        auto it = std::find_if(s.scores.begin(), s.scores.end(), [&](const auto& e) { return e.first == b.level; });
        Score ride{b.progress, b.finished, b.distance, b.time};
        if (it == s.scores.end()) {
            s.scores.emplace_back(b.level, ride);
            continue;
        }
        Score& have = it->second;
        // The same measure as in SetBest: more distance wins, and equal distance is decided by the
        // shorter time.
        bool better = ride.distance > have.distance || (ride.distance == have.distance && ride.time < have.time);
        // Completion is kept apart from the better result. A copy with distance 500 that was
        // completed, and a ride with distance 520 that was not, give distance 520 and still
        // completed.
        if (better) have = Score{ride.progress, have.completed || ride.completed, ride.distance, ride.time};
        else have.completed = have.completed || ride.completed;
    }
    std::sort(s.scores.begin(), s.scores.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return s;
}

// Overwrites the balance and the stored copy of vehicles and scores. The best table is left alone,
// so LoadState can still return a better score than the one given here.
void ReplaceState(Connection& c, int64_t player, const State& s) {
    c.exec("UPDATE profiles SET jams = ?, coins = ? WHERE id = ?", P{s.jams, s.coins, player});
    // Vehicles are deleted rather than updated: this drops those missing from `s`, and SetVehicle
    // then numbers from 1 again, so the order of s.vehicles becomes the stored order.
    c.exec("DELETE FROM vehicles WHERE player_id = ?", P{player});
    c.exec("DELETE FROM scores WHERE player_id = ?", P{player});
    for (const Vehicle& v : s.vehicles) SetVehicle(c, player, v);
    for (const auto& [level, score] : s.scores) SetScore(c, player, level, score);
}

// Adds to both balances, or takes from them with negative amounts, but only if neither falls below
// zero. With 5 jams and 100 coins, a change of -10 and +50 is refused as a whole and the coins
// stay at 100. Test and change are one statement, so two purchases at once can't both spend the
// same coins. An unknown player also gives false.
bool AddBalance(Connection& c, int64_t player, int64_t jams, int64_t coins) {
    Rows r = c.exec("UPDATE profiles SET jams = jams + ?, coins = coins + ? WHERE id = ? AND jams + ? >= 0"
                    " AND coins + ? >= 0",
                    P{jams, coins, player, jams, coins});
    return r.affected == 1;
}

std::optional<Vehicle> VehicleOf(Connection& c, int64_t player, const std::string& vehicle) {
    Rows v = c.exec("SELECT vehicle, u0, u1, u2, u3 FROM vehicles WHERE player_id = ? AND vehicle = ?",
                    P{player, vehicle});
    if (v.empty()) return std::nullopt;
    return Vehicle{v.text(0, 0), {v.i64(0, 1), v.i64(0, 2), v.i64(0, 3), v.i64(0, 4)}};
}

// A new vehicle goes to the end of the player's list. For one already owned only the upgrades
// change and it keeps its place, as ord is left out of the update.
void SetVehicle(Connection& c, int64_t player, const Vehicle& v) {
    const auto& u = v.upgrades;
    c.exec("INSERT INTO vehicles (player_id, vehicle, ord, u0, u1, u2, u3) VALUES (?, ?,"
           " (SELECT COALESCE(MAX(ord), 0) + 1 FROM vehicles WHERE player_id = ?), ?, ?, ?, ?)"
           " ON CONFLICT (player_id, vehicle) DO UPDATE SET u0 = excluded.u0, u1 = excluded.u1,"
           " u2 = excluded.u2, u3 = excluded.u3",
           P{player, v.id, player, u[0], u[1], u[2], u[3]});
}

// Compares the stored score with the player's best ride on the level and returns the better one,
// or whichever exists. nullopt means there is neither.
std::optional<Score> ScoreOf(Connection& c, int64_t player, const std::string& level) {
    Rows r = c.exec("SELECT progress, completed, distance, time FROM scores WHERE player_id = ? AND level = ?",
                    P{player, level});
    auto best = BestOf(c, player, level);
    if (r.empty()) {
        if (!best) return std::nullopt;
        return Score{best->progress, best->finished, best->distance, best->time};
    }
    Score s{r.f64(0, 0), r.i64(0, 1) != 0, r.i64(0, 2), r.f64(0, 3)};
    // When the ride wins, a completion from the stored score is carried over, so a longer ride
    // that was not finished doesn't undo it.
    if (best && (best->distance > s.distance || (best->distance == s.distance && best->time < s.time)))
        s = Score{best->progress, s.completed || best->finished, best->distance, best->time};
    return s;
}

// Writes the score as given, even over a better one; a caller who wants to keep the better has to
// compare first.
void SetScore(Connection& c, int64_t player, const std::string& level, const Score& s) {
    c.exec("INSERT INTO scores (player_id, level, progress, completed, distance, time) VALUES (?, ?, ?, ?, ?, ?)"
           " ON CONFLICT (player_id, level) DO UPDATE SET progress = excluded.progress,"
           " completed = excluded.completed, distance = excluded.distance, time = excluded.time",
           P{player, level, s.progress, B(s.completed), s.distance, s.time});
}

// Looks at the stored copy alone. A level known only through a best ride is not listed, although
// LoadState would show it.
std::vector<std::string> ScoredLevels(Connection& c, int64_t player) {
    Rows r = c.exec("SELECT level FROM scores WHERE player_id = ?", P{player});
    std::vector<std::string> out;
    out.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) out.push_back(r.text(i, 0));
    return out;
}

// Returns false if the uuid is already stored, and the first version stays. A ride sent twice can
// be recognised this way before its coins or results are counted again.
bool InsertRide(Connection& c, const Ride& r) {
    Rows x = c.exec("INSERT INTO rides (uuid, player_id, world, level, vehicle, upgrades, reason, progress, completed,"
                    " distance, time, coins, timestamp, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (uuid) DO NOTHING",
                    P{r.uuid, r.player, r.world, r.level, r.vehicle, r.upgrades, r.reason, r.progress,
                      B(r.completed), r.distance, r.time, r.coins, r.timestamp, r.receivedAt});
    return x.affected == 1;
}

// The indexes follow the SELECT list, so a new column is best added at the end of both.
std::optional<Ride> RideByUuid(Connection& c, const std::string& uuid) {
    Rows x = c.exec("SELECT uuid, player_id, world, level, vehicle, upgrades, reason, progress, completed, distance,"
                    " time, coins, timestamp, received_at FROM rides WHERE uuid = ?",
                    P{uuid});
    if (x.empty()) return std::nullopt;
    Ride r;
    r.uuid = x.text(0, 0);
    r.player = x.i64(0, 1);
    r.world = x.text(0, 2);
    r.level = x.text(0, 3);
    r.vehicle = x.text(0, 4);
    r.upgrades = x.text(0, 5);
    r.reason = x.text(0, 6);
    r.progress = x.f64(0, 7);
    r.completed = x.i64(0, 8) != 0;
    r.distance = x.i64(0, 9);
    r.time = x.f64(0, 10);
    r.coins = x.i64(0, 11);
    r.timestamp = x.i64(0, 12);
    r.receivedAt = x.i64(0, 13);
    return r;
}

int64_t RideCount(Connection& c) { return c.exec("SELECT COUNT(*) FROM rides").i64(0, 0); }

// A removed best stays in the table with a negative distance; the condition makes it look absent.
std::optional<Best> BestOf(Connection& c, int64_t player, const std::string& level) {
    Rows r = c.exec("SELECT player_id, level, ride_uuid, vehicle, country, distance, time, progress, finished, seq"
                    " FROM best WHERE level = ? AND player_id = ? AND distance >= 0",
                    P{level, player});
    if (r.empty()) return std::nullopt;
    return ReadBest(r, 0);
}

// The order by level is more than looks: RemoveBests takes its locks in the order of this list.
std::vector<Best> BestsOf(Connection& c, int64_t player) {
    Rows r = c.exec("SELECT player_id, level, ride_uuid, vehicle, country, distance, time, progress, finished, seq"
                    " FROM best WHERE player_id = ? AND distance >= 0 ORDER BY level",
                    P{player});
    std::vector<Best> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(ReadBest(r, i));
    return out;
}

bool SetBest(Connection& c, Best& b, bool force) {
    // The first best of a level gets 1. The increment locks the level's row until the transaction
    // ends, so writes to one level follow one another and become visible in the order of their
    // numbers. A reader that has seen number 8 therefore can't miss a 7 that is committed later.
    Rows s = c.exec("INSERT INTO level_seq (level, seq) VALUES (?, 1)"
                    " ON CONFLICT (level) DO UPDATE SET seq = level_seq.seq + 1 RETURNING seq",
                    P{b.level});
    b.seq = s.i64(0, 0);
    // The condition is checked against the row as committed by whoever held the counter row
    // before us, so two rides racing for the same best keep the better one. A refused write
    // leaves a gap in the change numbers, which readers do not mind.
    static const std::string upsert =
        "INSERT INTO best (level, player_id, ride_uuid, vehicle, country, distance, time, progress, finished, seq)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (player_id, level) DO UPDATE SET"
        " ride_uuid = excluded.ride_uuid, vehicle = excluded.vehicle, country = excluded.country,"
        " distance = excluded.distance, time = excluded.time, progress = excluded.progress,"
        " finished = excluded.finished, seq = excluded.seq";
    // The condition applies only when the player already has a row for the level. A removed best
    // loses to any result, and a full tie is refused: against 500 in 40.0, a ride of 500 in 39.5
    // wins and another 500 in 40.0 does not.
    static const std::string better = upsert +
                                      " WHERE best.distance < 0 OR excluded.distance > best.distance OR"
                                      " (excluded.distance = best.distance AND excluded.time < best.time)";
    Rows r = c.exec(force ? upsert : better, P{b.level, b.player, b.ride, b.vehicle, b.country, b.distance, b.time,
                                               b.progress, B(b.finished), b.seq});
    return r.affected == 1;
}

// Marks the bests as removed instead of deleting the rows. A deleted row would carry no new
// number, so a board following ChangesSince would go on showing it. The count triggers take the
// best out because its distance is now negative.
void RemoveBests(Connection& c, int64_t player) {
    // Levels in a fixed order, so two resets never wait on each other's counter rows.
    for (Best b : BestsOf(c, player)) {
        b.distance = -1;
        b.time = 0;
        // Forced, since a distance of -1 would not pass as an improvement.
        SetBest(c, b, true);
    }
}

// Writes the same best again just to give it a new number, so that ChangesSince reports it once
// more, for example after its ghost or its check has changed. The count triggers pass over such a
// write. A removed or missing best is left alone.
void TouchBest(Connection& c, int64_t player, const std::string& level) {
    if (auto b = BestOf(c, player, level)) SetBest(c, *b, true);
}

// Returns the bests of a level numbered above `seq`, oldest change first, so the last one's number
// is where the next call continues. Since a player has one row per level, several changes in
// between arrive as one, with the latest values. Removed bests are included on purpose, with their
// negative distance.
std::vector<BestChange> ChangesSince(Connection& c, const std::string& level, int64_t seq) {
    // A best that is not (yet) ranked reaches the boards as a removal.
    Rows r = c.exec("SELECT b.player_id, CASE WHEN v.state IN ('pending', 'failed') THEN -1 ELSE b.distance END,"
                    " b.time, b.seq, b.country, p.nick, b.vehicle, b.ride_uuid,"
                    " b.progress, b.finished, CASE WHEN g.ride_uuid IS NULL THEN 0 ELSE 1 END"
                    " FROM best b JOIN profiles p ON p.id = b.player_id LEFT JOIN ghosts g ON g.ride_uuid = b.ride_uuid"
                    " LEFT JOIN verifications v ON v.ride_uuid = b.ride_uuid"
                    " WHERE b.level = ? AND b.seq > ? ORDER BY b.seq",
                    P{level, seq});
    std::vector<BestChange> out;
    out.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) {
        BestChange ch;
        ch.player = r.i64(i, 0);
        ch.distance = r.i64(i, 1);
        ch.time = r.f64(i, 2);
        ch.seq = r.i64(i, 3);
        ch.country = r.text(i, 4);
        ch.nick = r.text(i, 5);
        ch.vehicle = r.text(i, 6);
        ch.ride = r.text(i, 7);
        ch.progress = r.f64(i, 8);
        ch.finished = r.i64(i, 9) != 0;
        ch.hasGhost = r.i64(i, 10) != 0;
        out.push_back(std::move(ch));
    }
    return out;
}

namespace {
// Ends before the WHERE so that callers can add their own conditions and order. The ghosts join
// only finds out whether one exists; its data is not fetched. ReadBoardRow relies on this column
// order.
constexpr const char* kBoardSelect =
    "SELECT b.player_id, p.nick, b.vehicle, b.ride_uuid, b.distance, b.time, b.progress, b.finished, b.seq,"
    " CASE WHEN g.ride_uuid IS NULL THEN 0 ELSE 1 END, COALESCE(v.state, '')"
    " FROM best b JOIN profiles p ON p.id = b.player_id LEFT JOIN ghosts g ON g.ride_uuid = b.ride_uuid"
    " LEFT JOIN verifications v ON v.ride_uuid = b.ride_uuid";
}

// The player and their friends on one level, best first. Unlike on the ranked boards, a ride whose
// check is pending is shown, and a failed one is shown to its own player. `player` is bound three
// times: for the friends list, for the player's own row and for that exception.
std::vector<BoardRow> FriendRows(Connection& c, const std::string& level, int64_t player, int limit) {
    static const std::string q = std::string(kBoardSelect) +
                                 " WHERE b.level = ? AND b.distance >= 0 AND b.player_id IN"
                                 " (SELECT friend_id FROM friends WHERE player_id = ? UNION ALL SELECT ?)"
                                 " AND (v.state IS NULL OR v.state <> 'failed' OR b.player_id = ?)"
                                 " ORDER BY b.distance DESC, b.time ASC, b.seq ASC LIMIT ?";
    Rows r = c.exec(q, P{level, player, player, player, int64_t(limit)});
    std::vector<BoardRow> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(ReadBoardRow(r, i));
    return out;
}

namespace {
// For queries that need no nick or ghost: just what the conditions in Scope refer to.
constexpr const char* kRankedFrom = " FROM best b LEFT JOIN verifications v ON v.ride_uuid = b.ride_uuid";

// One board, global (country empty) or of a country: the SQL condition and its leading parameters.
// `where` keeps out removed bests; `on` leaves that to a condition on the distance, which the
// planner then walks the rank index by.
struct Scope {
    // A query that uses `on` has to bring its own condition on distance, or removed bests would
    // slip in.
    std::string on, where;
    P params;
    std::string level, country;
    Scope(const std::string& level, const std::string& country) : level(level), country(country) {
        // Bests waiting for their ghost, or whose ghost failed its check, are not ranked.
        on = std::string(country.empty() ? " b.level = ?" : " b.level = ? AND b.country = ?") +
             " AND (v.state IS NULL OR v.state NOT IN ('pending', 'failed'))";
        where = on + " AND b.distance >= 0";
        // Same order as the question marks in `on`.
        params = country.empty() ? P{level} : P{level, country};
    }
    // Puts the query's own values after those of the board, so `on` or `where` must come before
    // any other placeholder in the text.
    P with(P more) const {
        P all = params;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }
};

// Entries with a strictly better result: the competition rank is this + 1.
// Longer distances come from the counts; equal distances with a shorter time are few, and counted
// from the rides themselves.
int64_t CountBetter(Connection& c, const Scope& s, int64_t distance, double time) {
    // For distance 130 the run is 2: grain 1 buckets above 2 cover 192 and more, and grain 0
    // buckets from 131 to 191 cover the rest of the run. Nothing is counted twice, as the second
    // sum stops where the first begins. The global board needs no query of its own, because its
    // rows are stored under country ''.
    static const std::string q =
        "SELECT (SELECT COALESCE(SUM(n), 0) FROM best_counts WHERE level = ? AND country = ? AND grain = 1 AND bucket > ?)"
        " + (SELECT COALESCE(SUM(n), 0) FROM best_counts WHERE level = ? AND country = ? AND grain = 0 AND bucket > ?"
        " AND bucket < ?)";
    const int64_t run = distance / kCountSpan;
    Rows longer = c.exec(q, P{s.level, s.country, run, s.level, s.country, distance, (run + 1) * kCountSpan});
    // The counts know nothing of time, so equal distances are looked up among the bests. s.on
    // applies the same rule for being ranked as the triggers do; the two must stay alike for the
    // sum to be right.
    std::string ties = std::string("SELECT COUNT(*)") + kRankedFrom + " WHERE" + s.on + " AND b.distance = ? AND b.time < ?";
    return longer.i64(0, 0) + c.exec(ties, s.with({distance, time})).i64(0, 0);
}

// Entries with the same result as r ordered before it.
int64_t TiesBefore(Connection& c, const Scope& s, const BoardRow& r) {
    // Uses the order of RankedFromStore, where the change number and then the player decide
    // between equal results.
    std::string q = std::string("SELECT COUNT(*)") + kRankedFrom + " WHERE" + s.on +
                    " AND b.distance = ? AND b.time = ? AND (b.seq < ? OR (b.seq = ? AND b.player_id < ?))";
    return c.exec(q, s.with({r.distance, r.time, r.seq, r.seq, r.player})).i64(0, 0);
}
}  // namespace

// Builds the top of a board, the player's own row and the rows right above it. Equal results share
// a rank and the next one skips ahead: two tied for first are 1 and 1, followed by 3. Without a
// ranked best of the player, only `top` is filled.
RankedBoard RankedFromStore(Connection& c, const std::string& level, const std::string& country, int64_t player,
                            int topRows, int aboveRows) {
    Scope s(level, country);
    RankedBoard out;
    const std::string order = " ORDER BY b.distance DESC, b.time ASC, b.seq ASC, b.player_id ASC";
    Rows top = c.exec(std::string(kBoardSelect) + " WHERE" + s.where + order + " LIMIT ?", s.with({int64_t(topRows)}));
    for (size_t i = 0; i < top.size(); ++i) {
        BoardRow r = ReadBoardRow(top, i);
        int64_t rank = static_cast<int64_t>(i) + 1;
        // A row equal to the one before takes over its rank, so a run of ties keeps the rank of
        // its first row.
        if (i > 0 && r.distance == out.top.back().row.distance && r.time == out.top.back().row.time)
            rank = out.top.back().rank;
        out.top.push_back({std::move(r), rank});
    }
    Rows own = c.exec(std::string(kBoardSelect) + " WHERE" + s.where + " AND b.player_id = ?", s.with({player}));
    if (own.empty()) return out;
    BoardRow me = ReadBoardRow(own, 0);
    // `better` fixes the rank, `position` the number of rows ahead on the board. With 4 better
    // results and 2 earlier ties the player has rank 5 but 6 rows ahead; the ranks of the rows
    // above are worked out from `position`.
    int64_t better = CountBetter(c, s, me.distance, me.time);
    int64_t position = better + TiesBefore(c, s, me);
    out.own = RankedRow{me, better + 1};
    // The rows right above, nearest first: equal distance with an earlier key, then longer distances.
    Rows same = c.exec(std::string(kBoardSelect) + " WHERE" + s.on +
                           " AND b.distance = ? AND (b.time < ? OR (b.time = ? AND (b.seq < ? OR (b.seq = ? AND b.player_id < ?))))"
                           " ORDER BY b.time DESC, b.seq DESC, b.player_id DESC LIMIT ?",
                       s.with({me.distance, me.time, me.time, me.seq, me.seq, me.player, int64_t(aboveRows)}));
    std::vector<BoardRow> above;
    for (size_t i = 0; i < same.size(); ++i) above.push_back(ReadBoardRow(same, i));
    // Longer distances come further up than all rows of the same distance, so they are fetched
    // only once those have run out, and only as many as are still wanted. Each sort key is
    // reversed to walk up the board from the player.
    if (static_cast<int>(above.size()) < aboveRows) {
        Rows longer = c.exec(std::string(kBoardSelect) + " WHERE" + s.on +
                                 " AND b.distance > ? ORDER BY b.distance ASC, b.time DESC, b.seq DESC, b.player_id DESC LIMIT ?",
                             s.with({me.distance, int64_t(aboveRows - static_cast<int>(above.size()))}));
        for (size_t i = 0; i < longer.size(); ++i) above.push_back(ReadBoardRow(longer, i));
    }
    // Ranks from positions: a run of equal results shares the rank of its first entry, found
    // from the topmost one shown (ties are few, so counting them is cheap).
    std::vector<int64_t> ranks(above.size());
    // Row i has position - i - 1 rows ahead of it. Taking away its earlier ties and adding 1 gives
    // its rank: with position 6, the nearest row (i = 0) and one earlier tie give 6 - 0 - 1 = 5.
    // Going from the last index down means the upper neighbour's rank is known when a tie wants to
    // copy it.
    for (size_t i = above.size(); i-- > 0;) {
        bool sameAsUpper = i + 1 < above.size() && above[i + 1].distance == above[i].distance && above[i + 1].time == above[i].time;
        if (sameAsUpper) ranks[i] = ranks[i + 1];
        else if (above[i].distance == me.distance && above[i].time == me.time) ranks[i] = better + 1;
        else ranks[i] = position - static_cast<int64_t>(i) - TiesBefore(c, s, above[i]);
    }
    // The rows are moved out here, so this has to wait until the loop above has compared them all.
    for (size_t i = 0; i < above.size(); ++i) out.above.push_back({std::move(above[i]), ranks[i]});
    return out;
}

// The rank alone, by the same count as in RankedFromStore. nullopt covers no best at all, a
// removed one, and one whose check is pending or failed.
std::optional<int64_t> RankFromStore(Connection& c, const std::string& level, const std::string& country,
                                     int64_t player) {
    Scope s(level, country);
    Rows r = c.exec(std::string("SELECT b.distance, b.time") + kRankedFrom + " WHERE" + s.where + " AND b.player_id = ?",
                    s.with({player}));
    if (r.empty()) return std::nullopt;
    return CountBetter(c, s, r.i64(0, 0), r.f64(0, 1)) + 1;
}

// The first upload for a ride stays; a later one is ignored and gives false. Blob marks the bytes
// as binary data for binding, not as text.
bool PutGhost(Connection& c, const std::string& ride, const std::string& bytes, int64_t now) {
    Rows r = c.exec("INSERT INTO ghosts (ride_uuid, data, created_at) VALUES (?, ?, ?) ON CONFLICT (ride_uuid) DO NOTHING",
                    P{ride, Blob{bytes}, now});
    return r.affected == 1;
}

std::optional<std::string> Ghost(Connection& c, const std::string& ride) {
    Rows r = c.exec("SELECT data FROM ghosts WHERE ride_uuid = ?", P{ride});
    if (r.empty()) return std::nullopt;
    return r.text(0, 0);
}

std::optional<int64_t> InviteOwner(Connection& c, const std::string& invite) {
    Rows r = c.exec("SELECT id FROM profiles WHERE invite = ?", P{invite});
    if (r.empty()) return std::nullopt;
    return r.i64(0, 0);
}

// Friendship is stored as two rows, one for each direction, each with its own `claimed`. Linking
// again leaves existing rows as they are, so claimed rewards are not reset. The result reports
// only whether the row from a to b is new.
bool LinkFriends(Connection& c, int64_t a, int64_t b, int64_t now) {
    Rows r = c.exec("INSERT INTO friends (player_id, friend_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
                    P{a, b, now});
    c.exec("INSERT INTO friends (player_id, friend_id, created_at) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
           P{b, a, now});
    return r.affected == 1;
}

namespace {
// `claimed` comes from the player's own row of the pair, not from the friend's. The vehicles and
// the levels with a best are counted per friend, removed bests left out. The text ends inside the
// WHERE, so callers can add a condition or an order.
constexpr const char* kFriendSelect =
    "SELECT p.id, p.invite, p.nick,"
    " (SELECT COUNT(*) FROM vehicles v WHERE v.player_id = p.id),"
    " (SELECT COUNT(*) FROM best b WHERE b.player_id = p.id AND b.distance >= 0),"
    " f.claimed FROM friends f JOIN profiles p ON p.id = f.friend_id WHERE f.player_id = ?";
FriendInfo ReadFriend(const Rows& r, size_t i) {
    return {r.i64(i, 0), r.text(i, 1), r.text(i, 2), r.i64(i, 3), r.i64(i, 4), r.i64(i, 5)};
}
}  // namespace

std::vector<FriendInfo> Friends(Connection& c, int64_t player) {
    // The id settles the order of friends linked at the same time.
    static const std::string q = std::string(kFriendSelect) + " ORDER BY f.created_at, p.id";
    Rows r = c.exec(q, P{player});
    std::vector<FriendInfo> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(ReadFriend(r, i));
    return out;
}

// The invite is looked up among the player's friends only; one that belongs to somebody else gives
// nullopt.
std::optional<FriendInfo> Friend(Connection& c, int64_t player, const std::string& invite) {
    static const std::string q = std::string(kFriendSelect) + " AND p.invite = ?";
    Rows r = c.exec(q, P{player, invite});
    if (r.empty()) return std::nullopt;
    return ReadFriend(r, 0);
}

// Moves `claimed` forward only if it still has the value the caller worked from. If two requests
// both read 2 and want to write 3, the second finds 3 and gets false, so it must not pay out.
bool ClaimReward(Connection& c, int64_t player, int64_t friendId, int64_t from, int64_t to) {
    Rows r = c.exec("UPDATE friends SET claimed = ? WHERE player_id = ? AND friend_id = ? AND claimed = ?",
                    P{to, player, friendId, from});
    return r.affected == 1;
}

// True just the first time for a given player, kind and item. Handing the item out only on true,
// in the same transaction, keeps a repeated request from giving it twice.
bool MarkHandedOut(Connection& c, int64_t player, const std::string& kind, const std::string& item, int64_t now) {
    Rows r = c.exec("INSERT INTO handouts (player_id, kind, item, at) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                    P{player, kind, item, now});
    return r.affected == 1;
}

bool HandedOut(Connection& c, int64_t player, const std::string& kind, const std::string& item) {
    return !c.exec("SELECT 1 FROM handouts WHERE player_id = ? AND kind = ? AND item = ?", P{player, kind, item}).empty();
}

// An event sent again under the same uuid is dropped and gives false.
bool InsertEvent(Connection& c, const std::string& uuid, int64_t player, const std::string& event, int64_t value,
                 const std::string& data, int64_t now) {
    Rows r = c.exec("INSERT INTO events (uuid, player_id, event, value, data, received_at) VALUES (?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (uuid) DO NOTHING",
                    P{uuid, player, event, value, data, now});
    return r.affected == 1;
}

// There is no key to recognise repeats by, so each call adds a row.
void InsertAppLink(Connection& c, int64_t player, const std::string& url, int64_t now) {
    c.exec("INSERT INTO app_links (player_id, url, received_at) VALUES (?, ?, ?)", P{player, url, now});
}

// Creates or updates the check of a ride. On an update the player and level stay as first written.
// The triggers correct best_counts, whether the check or the best is written first. No change
// number is drawn here, so boards that follow ChangesSince learn of a new state only when the best
// is written again, as TouchBest does.
void SetVerification(Connection& c, const Verification& v) {
    c.exec("INSERT INTO verifications (ride_uuid, player_id, level, state, reason, at) VALUES (?, ?, ?, ?, ?, ?)"
           " ON CONFLICT (ride_uuid) DO UPDATE SET state = excluded.state, reason = excluded.reason, at = excluded.at",
           P{v.ride, v.player, v.level, v.state, v.reason, v.at});
}

namespace {
// The indexes follow the column list shared by VerificationOf and both queries in Verifications.
Verification ReadVerification(const Rows& r, size_t i) {
    Verification v;
    v.ride = r.text(i, 0);
    v.player = r.i64(i, 1);
    v.level = r.text(i, 2);
    v.state = r.text(i, 3);
    v.reason = r.text(i, 4);
    v.at = r.i64(i, 5);
    return v;
}
}  // namespace

// Closes a check that is still waiting; one already settled keeps its state. 'replaced' is not
// among the states that keep a ride off the boards, so this suits a ride that is no longer its
// player's best: one that still is would become ranked.
void SupersedeVerification(Connection& c, const std::string& ride) {
    c.exec("UPDATE verifications SET state = 'replaced' WHERE ride_uuid = ? AND state = 'pending'", P{ride});
}

// A ride without a check counts as ranked, so dropping a pending or failed one puts its best back
// on the boards, and the delete trigger counts it again.
void DropVerification(Connection& c, const std::string& ride) {
    c.exec("DELETE FROM verifications WHERE ride_uuid = ?", P{ride});
}

std::optional<Verification> VerificationOf(Connection& c, const std::string& ride) {
    Rows r = c.exec("SELECT ride_uuid, player_id, level, state, reason, at FROM verifications WHERE ride_uuid = ?",
                    P{ride});
    if (r.empty()) return std::nullopt;
    return ReadVerification(r, 0);
}

// Lists checks in one state, oldest first, up to and including the time `before`. An empty level
// means all levels. The ride id gives checks with the same time a steady order.
std::vector<Verification> Verifications(Connection& c, const std::string& state, const std::string& level,
                                        int64_t before, int limit) {
    // Two statements, so that a level's rows are found through the index.
    Rows r = level.empty()
                 ? c.exec("SELECT ride_uuid, player_id, level, state, reason, at FROM verifications"
                          " WHERE state = ? AND at <= ? ORDER BY at, ride_uuid LIMIT ?",
                          P{state, before, int64_t(limit)})
                 : c.exec("SELECT ride_uuid, player_id, level, state, reason, at FROM verifications"
                          " WHERE state = ? AND level = ? AND at <= ? ORDER BY at, ride_uuid LIMIT ?",
                          P{state, level, before, int64_t(limit)});
    std::vector<Verification> out;
    for (size_t i = 0; i < r.size(); ++i) out.push_back(ReadVerification(r, i));
    return out;
}

}  // namespace skarvel::backend::store
