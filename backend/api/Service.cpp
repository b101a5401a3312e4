#include "backend/api/Service.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "backend/api/JsonWriter.h"
#include "backend/api/LogThrottle.h"
#include "backend/api/Validate.h"
#include "backend/store/Store.h"

namespace skarvel::backend::api {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace st = store;

namespace {

constexpr std::string_view kBase = "/api/simple";

struct HttpError {
    int status;
    std::string message;
    bool business = false;  // a refused purchase or claim: the answer also says "success": false
    double retryAfter = 0;  // seconds, sent as Retry-After when set
};

[[noreturn]] void Fail(int status, std::string msg) { throw HttpError{status, std::move(msg)}; }
[[noreturn]] void Refuse(std::string msg) { throw HttpError{409, std::move(msg), true}; }
[[noreturn]] void TooMany(std::string msg, double retryAfter) {
    throw HttpError{429, std::move(msg), false, std::max(1.0, std::ceil(retryAfter))};
}

Response JsonAnswer(const ojson& j, int status = 200) {
    Response r;
    r.status = status;
    r.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

Response ErrorAnswer(const HttpError& e) {
    ojson j;
    if (e.business) j["success"] = false;
    j["error"] = e.message;
    return JsonAnswer(j, e.status);
}

// ---- reading JSON bodies --------------------------------------------------------------

json ParseBody(const std::string& body) {
    if (body.empty()) Fail(400, "the body must be a JSON object");
    // Deep nesting is refused before parsing: nothing the client sends nests beyond a few levels.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char ch : body) {
        if (inString) {
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            if (++depth > 32) Fail(400, "JSON nested too deeply");
        } else if (ch == '}' || ch == ']') {
            --depth;
        }
    }
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) Fail(400, "malformed JSON");
    if (!j.is_object()) Fail(400, "the body must be a JSON object");
    return j;
}

const json* Field(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> OptText(const json& o, const char* key, size_t max = 256) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    if (!f->is_string()) Fail(400, std::string("\"") + key + "\" must be text");
    std::string s = f->get<std::string>();
    if (!IsCleanText(s, max)) Fail(400, std::string("\"") + key + "\" is too long or holds control characters");
    return s;
}

std::string Text(const json& o, const char* key, size_t max = 256) {
    auto s = OptText(o, key, max);
    if (!s) Fail(400, std::string("\"") + key + "\" is required");
    return *s;
}

std::string Ident(const json& o, const char* key) {
    std::string s = Text(o, key, 64);
    if (!IsIdentifier(s)) Fail(400, std::string("\"") + key + "\" is not a valid identifier");
    return s;
}

std::optional<int64_t> OptInt(const json& o, const char* key, int64_t lo, int64_t hi) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    int64_t v;
    if (f->is_number_unsigned()) {
        if (f->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) Fail(400, std::string("\"") + key + "\" is out of range");
        v = static_cast<int64_t>(f->get<uint64_t>());
    } else if (f->is_number_integer()) {
        v = f->get<int64_t>();
    } else {
        Fail(400, std::string("\"") + key + "\" must be an integer");
    }
    if (v < lo || v > hi) Fail(422, std::string("\"") + key + "\" is out of range");
    return v;
}

int64_t Int(const json& o, const char* key, int64_t lo, int64_t hi) {
    auto v = OptInt(o, key, lo, hi);
    if (!v) Fail(400, std::string("\"") + key + "\" is required");
    return *v;
}

std::optional<double> OptNumber(const json& o, const char* key, double lo, double hi) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    if (!f->is_number()) Fail(400, std::string("\"") + key + "\" must be a number");
    double v = f->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi) Fail(422, std::string("\"") + key + "\" is out of range");
    return v;
}

std::optional<bool> OptBool(const json& o, const char* key) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    if (!f->is_boolean()) Fail(400, std::string("\"") + key + "\" must be true or false");
    return f->get<bool>();
}

const json& Object(const json& o, const char* key) {
    const json* f = Field(o, key);
    if (!f || !f->is_object()) Fail(400, std::string("\"") + key + "\" must be an object");
    return *f;
}

// ---- small helpers --------------------------------------------------------------------

std::string RandomUuid() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t v = rd();
        for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

std::string RandomInvite() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
    std::random_device rd;
    std::string s;
    for (int i = 0; i < 8; ++i) s += kAlphabet[rd() % 32];
    return s;
}

// "en-US", "en_US", "pt-BR,pt;q=0.9" -> the region in capitals, when there is one.
std::optional<std::string> RegionOf(std::string_view locale) {
    for (size_t i = 0; i + 2 < locale.size() + 1; ++i) {
        if ((locale[i] == '-' || locale[i] == '_') && i + 2 < locale.size() + 1 && i >= 2) {
            std::string r;
            for (size_t k = i + 1; k < locale.size() && k < i + 3; ++k) r += static_cast<char>(std::toupper(locale[k]));
            bool endOk = i + 3 >= locale.size() || !std::isalpha(static_cast<unsigned char>(locale[i + 3]));
            if (IsCountry(r) && endOk) return r;
            return std::nullopt;
        }
        if (locale[i] == ',' || locale[i] == ';') break;
    }
    return std::nullopt;
}

// The invite code of an app link: a path of exactly "/i/<code>".
std::optional<std::string> InviteFromUrl(const std::string& url) {
    std::string_view u = url;
    auto scheme = u.find("://");
    if (scheme != std::string_view::npos) {
        u.remove_prefix(scheme + 3);
        auto slash = u.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        u.remove_prefix(slash);
    }
    auto cut = u.find_first_of("?#");
    if (cut != std::string_view::npos) u = u.substr(0, cut);
    if (u.rfind("/i/", 0) != 0) return std::nullopt;
    std::string_view code = u.substr(3);
    if (!IsInviteCode(code)) return std::nullopt;
    return std::string(code);
}

bool Better(int64_t d1, double t1, int64_t d2, double t2) { return d1 > d2 || (d1 == d2 && t1 < t2); }

struct Identity {
    std::string profile, device;
};

}  // namespace

// ---- the handlers -----------------------------------------------------------------------

struct Service::Impl {
    Service& s;
    const Request& req;
    int64_t now;

    const Config& cfg() const { return s.config_; }

    // Brings the level's in-memory order up to the committed state. Never inside a
    // transaction: changes that might still roll back must not reach the boards.
    void syncBoard(Connection& c, const std::string& level) const {
        s.boards_.sync(level, [&c](const std::string& lvl, int64_t since) {
            std::vector<ranking::Change> out;
            for (auto& ch : st::ChangesSince(c, lvl, since))
                out.push_back({ch.player, ch.distance, ch.seq, ch.time, std::move(ch.country),
                               {std::move(ch.nick), std::move(ch.vehicle), std::move(ch.ride), ch.progress,
                                ch.finished, ch.hasGhost}});
            return out;
        });
    }

    // Adds "levels" after the transaction has committed, so the boards can be synced.
    void addLevels(ojson& o, const st::Profile& p) const {
        auto c = s.db_->lease();
        for (const st::Best& b : st::BestsOf(*c, p.id)) syncBoard(*c, b.level);
        o["levels"] = levelsJson(*c, p);
    }

    Identity identity() const {
        const std::string* p = req.header("kx-profile-uuid");
        const std::string* d = req.header("kx-device-uuid");
        if (!p || !d) Fail(400, "KX-Profile-UUID and KX-Device-UUID are required");
        auto pu = NormalizeUuid(*p), du = NormalizeUuid(*d);
        if (!pu || !du) Fail(400, "KX-Profile-UUID and KX-Device-UUID must be UUIDs");
        return {*pu, *du};
    }

    // The profile named by the headers, when the device is bound to it; 403 otherwise.
    // Inside a transaction (`write`), the first use of a device handed out by /reset unbinds
    // the device it replaces.
    st::Profile authorize(Connection& c, const Identity& id, bool lock = false, bool write = true) const {
        auto p = st::BoundProfile(c, id.profile, id.device, lock);
        if (!p) Fail(403, "this device is not bound to the profile");
        if (write && p->deviceFromReset) {
            st::ConfirmDevice(c, id.device);
            p->deviceFromReset = false;
        }
        return *p;
    }

    std::string baseUrl() const {
        if (!cfg().publicUrl.empty()) return cfg().publicUrl;
        std::string host = "localhost";
        if (const std::string* h = req.header("host")) {
            bool ok = !h->empty() && h->size() <= 255;
            for (char c : *h)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' ||
                      c == ']'))
                    ok = false;
            if (ok) host = *h;
        }
        return std::string(req.tls ? "https://" : "http://") + host;
    }

    void avatar(JsonWriter& w, int64_t player) const {
        if (!cfg().avatars.empty())
            w.key("avatarUrl").value(baseUrl() + std::string(kBase) + "/avatars/" +
                                     cfg().avatars[static_cast<size_t>(player) % cfg().avatars.size()]);
        // A steady pastel colour per player.
        uint64_t h = static_cast<uint64_t>(player) * 0x9E3779B97F4A7C15ull;
        auto channel = [&](int shift) { return std::round((0.45 + 0.5 * ((h >> shift) & 0xff) / 255.0) * 100) / 100; };
        w.key("avatarBackground").openArray().value(channel(8)).value(channel(24)).value(channel(40)).closeArray();
    }

    // ---- state ----

    st::State parseState(const json& j) const {
        st::State out;
        out.jams = Int(j, "jams", 0, 1'000'000'000);
        out.coins = Int(j, "coins", 0, 1'000'000'000);
        const json& vehicles = Object(j, "vehicles");
        if (vehicles.size() > 1000) Fail(400, "too many vehicles");
        for (auto it = vehicles.begin(); it != vehicles.end(); ++it) {
            if (!IsIdentifier(it.key())) Fail(400, "bad vehicle identifier in state");
            if (!it->is_array() || it->size() > 4) Fail(400, "a vehicle's upgrades must be up to 4 integers");
            st::Vehicle v{it.key(), {1, 1, 1, 1}};
            for (size_t k = 0; k < it->size(); ++k) {
                const json& e = (*it)[k];
                if (!e.is_number_integer()) Fail(400, "upgrade levels must be integers");
                int64_t lvl = e.get<int64_t>();
                if (lvl < 1 || lvl > cfg().upgradeMaxLevel) Fail(422, "upgrade level out of range");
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
            sc.progress = OptNumber(*it, "progress", 0, 1.01).value_or(0);
            sc.completed = OptBool(*it, "completed").value_or(false);
            sc.distance = OptInt(*it, "distance", 0, 100'000'000).value_or(0);
            sc.time = OptNumber(*it, "time", 0, 1e7).value_or(0);
            out.scores.emplace_back(it.key(), sc);
        }
        return out;
    }

    static ojson stateJson(const st::State& state) {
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

    st::State initialState() const {
        st::State st;
        st.jams = cfg().initialJams;
        st.coins = cfg().initialCoins;
        return st;
    }

    // ---- envelope parts ----

    ojson profileJson(const st::Profile& p) const {
        return {{"uuid", p.uuid},
                {"playerId", p.id},
                {"invite", p.invite},
                {"nick", p.nick},
                {"country", p.country},
                {"coinDoublerValid", std::max(p.coinDoublerUntil, cfg().coinDoublerUntil)}};
    }

    ojson accountsJson(Connection& c, int64_t player) const {
        ojson a = ojson::array();
        for (const auto& [provider, id] : st::Accounts(c, player)) a.push_back({{"provider", provider}, {"id", id}});
        return a;
    }

    ojson levelsJson(Connection& c, const st::Profile& p) const {
        ojson levels = ojson::object();
        for (const st::Best& b : st::BestsOf(c, p.id)) {
            int64_t rank = s.boards_.rank(b.level, "", p.id).value_or(0);
            levels[b.level] = {{"rank", rank}, {"flag", rank == 1}};
        }
        std::set<std::string> open;
        for (const auto& [level, _] : st::LoadState(c, p.id).scores) open.insert(level);
        for (const LevelInfo& l : cfg().levels) {
            if (!l.price || open.count(l.id)) continue;
            levels[l.id] = {{"price", {{"jams", l.price->first}, {"coins", l.price->second}}}};
        }
        return levels;
    }

    int64_t earnedReward(const st::FriendInfo& f) const {
        const auto& r = cfg().friendReward;
        // Throwaway invitees earn nothing: a friend counts once they have a ranked ride.
        if (f.scores <= 0) return 0;
        int64_t e = r.onJoin + r.perScore * f.scores + r.perVehicle * f.vehicles;
        if (r.max > 0) e = std::min(e, r.max);
        return std::max<int64_t>(e, 0);
    }

    ojson friendsJson(Connection& c, int64_t player) const {
        ojson a = ojson::array();
        for (const auto& f : st::Friends(c, player))
            a.push_back({{"invite", f.invite},
                         {"nick", f.nick},
                         {"vehicles", f.vehicles},
                         {"scores", f.scores},
                         {"reward", std::max<int64_t>(earnedReward(f) - f.claimed, 0)}});
        return a;
    }

    // Update notes and messages go out once each: marked when they are put into an answer.
    void oneShots(Connection& c, int64_t player, ojson& out) const {
        if (!cfg().updates.empty()) {
            const UpdateInfo& u = cfg().updates.back();
            if (st::MarkHandedOut(c, player, "update", u.id, now)) {
                ojson changelog = ojson::array();
                for (const auto& line : u.changelog) changelog.push_back(line);
                out["update"] = {{"changelog", changelog}, {"bonus", u.bonus}};
            }
        }
        for (const MessageInfo& m : cfg().messages) {
            if (!st::MarkHandedOut(c, player, "message", m.id, now)) continue;
            ojson msgs = ojson::array();
            for (const auto& line : m.messages) msgs.push_back(line);
            out["message"] = {{"title", m.title}, {"messages", msgs}};
            if (m.url) out["message"]["url"] = *m.url;
            break;
        }
    }

    const GiftInfo* giftById(const std::string& id) const {
        for (const auto& g : cfg().gifts)
            if (g.id == id) return &g;
        return nullptr;
    }

    // The gift on offer stays on offer until the client consumes it.
    ojson giftJson(Connection& c, st::Profile& p) const {
        const GiftInfo* gift = p.offeredGift ? giftById(*p.offeredGift) : nullptr;
        if (gift && st::HandedOut(c, p.id, "gift", gift->id)) gift = nullptr;
        if (!gift) {
            for (const auto& g : cfg().gifts) {
                if ((g.from && now < g.from) || (g.until && now >= g.until)) continue;
                if (st::HandedOut(c, p.id, "gift", g.id)) continue;
                gift = &g;
                break;
            }
        }
        std::optional<std::string> id = gift ? std::optional<std::string>(gift->id) : std::nullopt;
        if (id != p.offeredGift) st::SetOfferedGift(c, p.id, id);
        p.offeredGift = id;
        if (!gift) return nullptr;
        return {{"message", gift->message}, {"jams", gift->jams}};
    }

    void linkByUrl(Connection& c, const st::Profile& p, const std::string& url) const {
        auto code = InviteFromUrl(url);
        if (!code) return;
        auto owner = st::InviteOwner(c, *code);
        if (!owner || *owner == p.id) return;
        st::LinkFriends(c, p.id, *owner, now);
    }

    // ---- logins ----

    struct Login {
        std::string provider, account;
    };

    std::optional<Login> verify(const json& auth) const {
        if (!auth.is_object()) Fail(400, "\"auth\" must be an object");
        std::string provider = Text(auth, "provider", 32);
        const char* key = provider == "google" ? "authCode" : "token";
        std::string credential = Text(auth, key, 8192);
        auto it = s.verifiers_.find(provider);
        if (it == s.verifiers_.end()) return std::nullopt;
        auto account = it->second->Verify(credential);
        if (!account) return std::nullopt;
        return Login{provider, *account};
    }

    // Links the login to the profile, or, when the account already belongs to another
    // profile, moves this device over to that one. Returns the profile now in use.
    st::Profile applyLogin(Connection& c, const st::Profile& p, const Identity& id, const Login& login,
                           bool& switched) const {
        auto owner = st::AccountOwner(c, login.provider, login.account);
        if (owner && *owner != p.id) {
            auto other = st::ProfileById(c, *owner);
            if (other) {
                st::UnbindDevice(c, id.device);
                st::BindDevice(c, id.device, other->id, now);
                switched = true;
                return *other;
            }
        }
        st::LinkAccount(c, login.provider, login.account, p.id);
        return p;
    }

    // ---- endpoints ----

    Response start() {
        Identity id = identity();
        json body = ParseBody(req.body);
        std::optional<Login> login;
        if (const json* auth = Field(body, "auth")) login = verify(*auth);
        std::optional<st::State> state;
        if (Field(body, "state")) state = parseState(Object(body, "state"));
        auto url = OptText(body, "url", 2048);
        auto msgService = OptText(body, "msgService", 32);
        auto msgToken = OptText(body, "msgToken", 4096);
        std::optional<Identity> recover;
        if (const json* r = Field(body, "recover")) {
            if (!r->is_object()) Fail(400, "\"recover\" must be an object");
            auto rp = NormalizeUuid(Text(*r, "profile", 64)), rd = NormalizeUuid(Text(*r, "device", 64));
            if (!rp || !rd) Fail(400, "\"recover\" must hold two UUIDs");
            recover = Identity{*rp, *rd};
        }
        std::string country = cfg().forceCountry;
        if (country.empty()) {
            std::optional<std::string> region;
            if (const std::string* al = req.header("accept-language")) region = RegionOf(*al);
            for (const char* key : {"preferredLanguage", "language"})
                if (!region)
                    if (auto v = OptText(body, key, 64)) region = RegionOf(*v);
            country = region.value_or(cfg().defaultCountry);
        }

        st::Profile final;
        ojson out = s.db_->transact([&](Connection& c) {
            bool restored = false;
            auto profile = st::ProfileByUuid(c, id.profile, true);
            auto owner = st::DeviceOwner(c, id.device);
            // A concurrent first start of this identity may have committed between the two reads.
            if (!profile && owner) profile = st::ProfileByUuid(c, id.profile, true);
            auto known = [&] {
                if (!owner || *owner != profile->id) Fail(403, "this device is not bound to the profile");
                st::ConfirmDevice(c, id.device);
            };
            if (profile) {
                known();
            } else {
                if (owner) Fail(403, "this device belongs to another profile");
                if (recover) {
                    auto old = st::ProfileByUuid(c, recover->profile);
                    auto oldOwner = st::DeviceOwner(c, recover->device);
                    if (old && oldOwner && *oldOwner == old->id) {
                        if (st::BindDevice(c, id.device, old->id, now) != old->id)
                            Fail(403, "this device belongs to another profile");
                        profile = old;
                        restored = true;
                    }
                }
                if (!profile) {
                    double wait = 0;
                    if (!s.profileLimiter_.allow(req.remote, &wait))
                        TooMany("too many new profiles from this address", wait);
                    bool taken = false;  // the uuid was registered meanwhile by a concurrent start
                    for (int attempt = 0; !profile && !taken && attempt < 8; ++attempt) {
                        profile = st::CreateProfile(c, id.profile, RandomInvite(), cfg().nickPrefix, country,
                                                    cfg().initialJams, cfg().initialCoins, now);
                        if (!profile) taken = st::ProfileByUuid(c, id.profile).has_value();
                    }
                    if (taken) {
                        // Engines with row locks waited for that start to commit: answer as its player.
                        profile = st::ProfileByUuid(c, id.profile, true);
                        owner = st::DeviceOwner(c, id.device);
                        known();
                    } else {
                        if (!profile) Fail(503, "could not register the profile, try again");
                        // Another new profile may have bound this device first; this one then
                        // rolls back with the refusal, leaving no profile without a device.
                        if (st::BindDevice(c, id.device, profile->id, now) != profile->id)
                            Fail(403, "this device belongs to another profile");
                        // Release notes are for players who had the older version.
                        for (const auto& u : cfg().updates) st::MarkHandedOut(c, profile->id, "update", u.id, now);
                    }
                }
            }
            if (login) {
                bool switched = false;
                profile = applyLogin(c, *profile, id, *login, switched);
                restored = restored || switched;
            }
            if (state && !restored) st::ReplaceState(c, profile->id, *state);
            if (url) linkByUrl(c, *profile, *url);
            if (msgService && !msgService->empty()) st::SetPush(c, id.device, *msgService, msgToken.value_or(""));
            ojson o;
            o["profile"] = profileJson(*profile);
            o["configuration"] = cfg().configuration;
            o["accounts"] = accountsJson(c, profile->id);
            if (restored) o["state"] = stateJson(st::LoadState(c, profile->id));
            o["friends"] = friendsJson(c, profile->id);
            oneShots(c, profile->id, o);
            o["gift"] = giftJson(c, *profile);
            if (o["gift"].is_null()) o.erase("gift");
            final = *profile;
            return o;
        });
        addLevels(out, final);
        return JsonAnswer(out);
    }

    Response refresh() {
        Identity id = identity();
        json body = ParseBody(req.body);
        auto url = OptText(body, "url", 2048);
        st::Profile final;
        ojson out = s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id);
            if (url) linkByUrl(c, p, *url);
            ojson o;
            o["profile"] = profileJson(p);
            o["configuration"] = cfg().configuration;
            o["accounts"] = accountsJson(c, p.id);
            o["friends"] = friendsJson(c, p.id);
            oneShots(c, p.id, o);
            final = p;
            return o;
        });
        addLevels(out, final);
        return JsonAnswer(out);
    }

    Response auth() {
        Identity id = identity();
        json body = ParseBody(req.body);
        const json* a = Field(body, "auth");
        if (!a) Fail(400, "\"auth\" is required");
        auto login = verify(*a);
        if (!login) Fail(401, "the login could not be verified");
        st::Profile final;
        ojson out = s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id);
            bool switched = false;
            p = applyLogin(c, p, id, *login, switched);
            ojson o;
            o["profile"] = profileJson(p);
            o["accounts"] = accountsJson(c, p.id);
            if (switched) o["state"] = stateJson(st::LoadState(c, p.id));
            o["friends"] = friendsJson(c, p.id);
            final = p;
            return o;
        });
        addLevels(out, final);
        return JsonAnswer(out);
    }

    Response deferredAppLink() {
        Identity id = identity();
        json body = ParseBody(req.body);
        std::string link = Text(body, "appLink", 2048);
        s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id);
            st::InsertAppLink(c, p.id, link, now);
            linkByUrl(c, p, link);
        });
        return JsonAnswer({{"success", true}});
    }

    // ---- requests the client may send twice ----

    struct Outcome {
        int status = 200;
        std::string body;
    };

    std::optional<std::string> requestId() const {
        const std::string* h = req.header("kx-request-uuid");
        if (!h) return std::nullopt;
        auto u = NormalizeUuid(*h);
        if (!u) Fail(400, "KX-Request-UUID must be a UUID");
        return u;
    }

    // Runs `apply` inside the caller's transaction, once per request id: a repeat of an id the
    // player used before gets the stored answer, refusals included, and changes nothing.
    template <class F>
    Outcome once(Connection& c, const st::Profile& p, const std::optional<std::string>& rid, const char* path,
                 F&& apply) const {
        if (!rid) return apply();
        if (auto prev = st::ClaimRequest(c, p.id, *rid, path, now)) {
            if (prev->path != path || prev->status == 0) Fail(409, "KX-Request-UUID already used for another request");
            return Outcome{static_cast<int>(prev->status), prev->answer};
        }
        Outcome o;
        try {
            o = apply();
        } catch (const HttpError& e) {
            if (!e.business) throw;
            Response r = ErrorAnswer(e);
            o = Outcome{r.status, r.body};
        }
        st::SetAnswer(c, p.id, *rid, o.status, o.body, now, cfg().requestIdMaxAge, cfg().requestIdKeep);
        return o;
    }

    static Response Answer(const Outcome& o) {
        Response r;
        r.status = o.status;
        r.body = o.body;
        return r;
    }

    Response buy() {
        Identity id = identity();
        json body = ParseBody(req.body);
        auto rid = requestId();
        std::string type = Text(body, "type", 16);
        static const std::string kSuccess = R"({"success":true})";
        if (type == "level") {
            std::string level = Ident(body, "level");
            const json& price = Object(body, "price");
            int64_t gems = Int(price, "jams", 0, INT32_MAX), coins = Int(price, "coins", 0, INT32_MAX);
            const LevelInfo* info = cfg().level(level);
            st::Profile final;
            Outcome o = s.db_->transact([&](Connection& c) {
                st::Profile p = authorize(c, id, true);
                final = p;
                return once(c, p, rid, "buy", [&] {
                    if (!info || !info->price) Refuse("this level is not for sale");
                    if (gems != info->price->first || coins != info->price->second) Refuse("the price has changed");
                    if (!st::ScoreOf(c, p.id, level)) {
                        // A price in gems is paid in gems only.
                        bool inGems = info->price->first > 0;
                        if (!st::AddBalance(c, p.id, inGems ? -gems : 0, inGems ? 0 : -coins))
                            Refuse("not enough gems or coins");
                        st::SetScore(c, p.id, level, st::Score{});
                    }
                    return Outcome{200, kSuccess};
                });
            });
            if (o.status != 200) return Answer(o);
            ojson out;
            addLevels(out, final);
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
                level = Int(body, "level", 2, cfg().upgradeMaxLevel);
            }
            Outcome o = s.db_->transact([&](Connection& c) {
                st::Profile p = authorize(c, id, true);
                return once(c, p, rid, "buy", [&] {
                    if (coins < 0 && -coins > gems * cfg().coinsPerGem) Refuse("the payment does not add up");
                    auto owned = st::VehicleOf(c, p.id, vehicle);
                    if (type == "vehicle") {
                        if (owned) return Outcome{200, kSuccess};  // reported twice: already paid
                        auto vi = cfg().vehicles.find(vehicle);
                        if (cfg().vehiclesSet || !cfg().vehicles.empty()) {
                            if (vi == cfg().vehicles.end()) Refuse("unknown vehicle");
                            const VehicleInfo& v = vi->second;
                            bool early = v.earlyAccessPrice > 0 && gems >= v.earlyAccessPrice;
                            bool paid = v.priceGems >= 1 ? gems >= v.priceGems || early
                                                         : gems * cfg().coinsPerGem + coins >= v.price || early;
                            if (!paid) Refuse("the payment does not cover the price");
                        }
                        if (!st::AddBalance(c, p.id, -gems, -coins)) Refuse("not enough gems or coins");
                        st::SetVehicle(c, p.id, st::Vehicle{vehicle, {1, 1, 1, 1}});
                        return Outcome{200, kSuccess};
                    }
                    if (!owned) Refuse("the vehicle is not owned");
                    int64_t current = owned->upgrades[upgrade];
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
        Fail(400, "unknown purchase type");
    }

    Response state() {
        static const std::set<std::string> contexts = {"free-gift", "rewarded-ad", "coin-doubler", "refuel",
                                                       "double-earnings"};
        Identity id = identity();
        json body = ParseBody(req.body);
        auto rid = requestId();
        std::string context = Text(body, "context", 32);
        if (!contexts.count(context)) Fail(400, "unknown context");
        int64_t lim = cfg().maxBalanceChange;
        int64_t gems = Int(body, "gems", -lim, lim), coins = Int(body, "coins", -lim, lim);
        Outcome o = s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id, true);
            return once(c, p, rid, "state", [&] {
                if (!st::AddBalance(c, p.id, gems, coins)) Refuse("the balance would drop below zero");
                return Outcome{200, R"({"success":true})"};
            });
        });
        return Answer(o);
    }

    Response reset() {
        Identity id = identity();
        json body = ParseBody(req.body);
        const json& old = Object(body, "state");
        std::string device = RandomUuid();
        s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id, true);
            // Keep what the player had, for support; the server copy starts over.
            st::InsertEvent(c, RandomUuid(), p.id, "reset", 0, old.dump(), now);
            // The old device stays bound until the new one is used: if this answer is lost, the
            // client keeps its old device UUID and must not be locked out of its profile.
            st::BindResetDevice(c, device, id.device, p.id, now, cfg().resetKeepDevices);
            st::ReplaceState(c, p.id, initialState());
            st::RemoveBests(c, p.id);
        });
        return JsonAnswer({{"device", device}});
    }

    Response gift() {
        Identity id = identity();
        json body = ParseBody(req.body);
        if (Text(body, "action", 16) != "delete") Fail(400, "unknown gift action");
        bool consumed = s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id, true);
            if (!p.offeredGift) return false;
            const GiftInfo* g = giftById(*p.offeredGift);
            st::SetOfferedGift(c, p.id, std::nullopt);
            if (!g || !st::MarkHandedOut(c, p.id, "gift", g->id, now)) return false;
            st::AddBalance(c, p.id, g->jams, 0);
            return true;
        });
        return JsonAnswer({{"success", consumed}});
    }

    // ---- leaderboards ----

    // The leaderboard object, serialised.
    std::string board(Connection& c, const st::Profile& p, const std::string& level, const std::string& scope,
                      bool synced = false) const {
        struct Row {
            st::BoardRow data;
            int64_t rank;
        };
        std::vector<Row> rows;
        std::optional<Row> own;
        std::vector<Row> above;  // nearest first
        if (scope == "friends") {
            auto list = st::FriendRows(c, level, p.id, static_cast<int>(cfg().friendRows));
            for (size_t i = 0; i < list.size(); ++i) {
                int64_t rank = static_cast<int64_t>(i) + 1;
                if (i > 0 && list[i].distance == list[i - 1].distance && list[i].time == list[i - 1].time)
                    rank = rows.back().rank;
                rows.push_back({list[i], rank});
                if (list[i].player == p.id) {
                    own = rows.back();
                    for (size_t k = i; k-- > 0 && above.size() < 5;) above.push_back(rows[k]);
                }
            }
        } else {
            const std::string country = scope == "country" ? p.country : "";
            if (!synced) syncBoard(c, level);
            ranking::BoardView v = s.boards_.view(level, country, p.id, cfg().boardRows, 5);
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
            avatar(w, r.data.player);
            w.close();
        }
        w.closeArray();
        if (own) w.key("rank").open().key("rank").value(own->rank).key("flag").value(own->rank == 1).close();
        // The ghost to race: the nearest better ride with a stored ghost; without a best of
        // their own, the last shown row; at the top, the player's own best.
        std::optional<Row> ghost;
        bool personal = false;
        if (own) {
            for (const Row& r : above)
                if (r.data.hasGhost) {
                    ghost = r;
                    break;
                }
            if (!ghost && above.empty() && own->data.hasGhost) {
                ghost = own;
                personal = true;
            }
        } else {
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
                .key("url").value(baseUrl() + std::string(kBase) + "/ghosts/" + ghost->data.ride + ".ghost")
                .key("distance").value(ghost->data.distance)
                .key("time").value(ghost->data.time)
                .key("progress").value(ghost->data.progress)
                .key("nick").value(ghost->data.nick)
                .key("id").value(std::to_string(ghost->data.player))
                .key("personalBest").value(personal);
            if (!personal) avatar(w, ghost->data.player);
            w.close();
        }
        w.close();
        return std::move(w.out);
    }

    static bool IsScope(const std::string& s) { return s == "friends" || s == "country" || s == "global"; }

    Response leaderboard(const std::string& level, const std::string& scope) {
        Identity id = identity();
        if (!IsIdentifier(level) || !cfg().level(level)) Fail(404, "unknown level");
        if (!IsScope(scope)) Fail(404, "unknown scope");
        if (!req.body.empty()) ParseBody(req.body);
        auto c = s.db_->lease();
        st::Profile p = authorize(*c, id, false, false);
        Response res;
        res.body = board(*c, p, level, scope);
        return res;
    }

    Response ride() {
        Identity id = identity();
        json body = ParseBody(req.body);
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
        const LevelInfo* level = cfg().level(r.level);
        if (!level) Fail(422, "unknown level");
        if (!level->world.empty() && level->world != r.world) Fail(422, "the level is not in that world");
        const json* up = Field(body, "upgrades");
        if (!up || !up->is_array() || up->empty() || up->size() > 4) Fail(400, "\"upgrades\" must be 1 to 4 integers");
        ojson upgrades = ojson::array();
        for (const json& e : *up) {
            if (!e.is_number_integer()) Fail(400, "\"upgrades\" must be integers");
            int64_t u = e.get<int64_t>();
            if (u < 1 || u > cfg().upgradeMaxLevel) Fail(422, "upgrade level out of range");
            upgrades.push_back(u);
        }
        r.upgrades = upgrades.dump();
        r.progress = OptNumber(body, "progress", 0, 1.001).value_or(0);
        r.completed = OptBool(body, "completed").value_or(false);
        r.distance = Int(body, "distance", 0, INT32_MAX);
        if (r.distance > level->length) Fail(422, "the distance is longer than the level");
        if (!Field(body, "time")) Fail(400, "\"time\" is required");
        r.time = *OptNumber(body, "time", 0, cfg().maxRideTime);
        if (r.distance > cfg().maxSpeed * r.time + 1) Fail(422, "too fast to be true");
        r.coins = Int(body, "coins", 0, cfg().maxRideCoins);
        r.timestamp = Int(body, "timestamp", 0, INT64_MAX);
        if (std::llabs(r.timestamp - now) > cfg().timestampWindow) Fail(422, "the ride's timestamp is out of range");
        std::string scope = OptText(body, "leaderboardScope", 16).value_or("friends");
        if (!IsScope(scope)) Fail(400, "unknown \"leaderboardScope\"");
        r.receivedAt = now;

        std::optional<ranking::Change> change;
        auto [profile, upload] = s.db_->transact([&](Connection& c) {
            change.reset();
            st::Profile p = authorize(c, id);
            r.player = p.id;
            if (!st::InsertRide(c, r)) {
                // Sent again: answer as before, change nothing.
                auto prev = st::RideByUuid(c, r.uuid);
                if (!prev || prev->player != p.id) Fail(409, "this ride belongs to another player");
                auto best = st::BestOf(c, p.id, r.level);
                bool want = best && best->ride == r.uuid && !st::Ghost(c, r.uuid);
                return std::make_pair(p, want);
            }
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
                improved = st::SetBest(c, b);
                if (improved)
                    change = ranking::Change{p.id, b.distance, b.seq, b.time, p.country,
                                             {p.nick, b.vehicle, b.ride, b.progress, b.finished, false}};
            }
            return std::make_pair(p, improved);
        });
        auto c = s.db_->lease();
        // Our own committed change goes straight in; board() syncs only when others wrote too.
        bool fresh = change && scope != "friends" && s.boards_.applyIfNext(r.level, *change);
        JsonWriter w;
        w.open().key("leaderboard").raw(board(*c, profile, r.level, scope, fresh)).key("upload").value(upload).close();
        Response res;
        res.body = std::move(w.out);
        return res;
    }

    Response ghostUpload(const std::string& rideText) {
        Identity id = identity();
        auto ride = NormalizeUuid(rideText);
        if (!ride) Fail(400, "bad ride UUID");
        if (req.body.size() > cfg().maxGhostBytes) Fail(413, "the ghost is too large");
        const std::string& g = req.body;
        // "GHO", version 2, a 7-bit length-prefixed vehicle name and three int32 origins.
        if (g.size() < 4 || g.compare(0, 3, "GHO") != 0 || g[3] != 2) Fail(422, "not a version 2 ghost file");
        size_t pos = 4, len = 0;
        for (int shift = 0;; shift += 7) {
            if (pos >= g.size() || shift > 28) Fail(422, "broken ghost header");
            unsigned char b = static_cast<unsigned char>(g[pos++]);
            len |= static_cast<size_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        if (len == 0 || len > 64 || pos + len + 12 > g.size()) Fail(422, "broken ghost header");
        s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id);
            auto r = st::RideByUuid(c, *ride);
            if (!r || r->player != p.id) Fail(404, "no such ride of this player");
            auto existing = st::Ghost(c, *ride);
            if (existing) {
                if (*existing != g) Fail(409, "a different ghost is already stored for this ride");
                return false;
            }
            auto best = st::BestOf(c, p.id, r->level);
            if (!best || best->ride != r->uuid) Fail(409, "this ride's ghost is not wanted");
            bool put = st::PutGhost(c, *ride, g, now);
            st::TouchBest(c, p.id, r->level);  // boards learn that the ride now has a ghost
            return put;
        });
        return JsonAnswer({{"success", true}});
    }

    Response ghostDownload(const std::string& file) {
        const std::string suffix = ".ghost";
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            Fail(404, "not found");
        auto ride = NormalizeUuid(file.substr(0, file.size() - suffix.size()));
        if (!ride) Fail(404, "not found");
        auto c = s.db_->lease();
        auto g = st::Ghost(*c, *ride);
        if (!g) Fail(404, "no ghost for this ride");
        Response r;
        r.contentType = "application/octet-stream";
        r.sharedBody = s.downloads_.share("g:" + *ride, std::move(*g));
        r.headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
        return r;
    }

    Response avatarFile(const std::string& file) {
        if (!IsFileName(file) ||
            std::find(cfg().avatars.begin(), cfg().avatars.end(), file) == cfg().avatars.end())
            Fail(404, "not found");
        std::ifstream in(s.dataDir_ + "/avatars/" + file, std::ios::binary);
        if (!in) Fail(404, "not found");
        std::ostringstream ss;
        ss << in.rdbuf();
        Response r;
        auto dot = file.rfind('.');
        std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
        r.contentType = ext == "png" ? "image/png" : (ext == "jpg" || ext == "jpeg") ? "image/jpeg" : "application/octet-stream";
        r.sharedBody = s.downloads_.share("a:" + file, std::move(ss).str());
        r.headers.emplace_back("Cache-Control", "public, max-age=86400");
        return r;
    }

    Response friendReward(const std::string& invite) {
        Identity id = identity();
        if (!IsInviteCode(invite)) Fail(404, "no such friend");
        ojson out = s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id, true);  // one claim at a time per player: the daily cap holds
            auto f = st::Friend(c, p.id, invite);
            if (!f) Fail(404, "no such friend");
            int64_t earned = earnedReward(*f);
            bool success = false;
            // What the daily cap leaves waiting is collected on a later day.
            int64_t day = now / 86400, perDay = cfg().friendReward.perDay;
            int64_t gems = earned - f->claimed;
            if (perDay > 0) gems = std::min(gems, perDay - st::RewardsOnDay(c, p.id, day));
            // Compare-and-set on the claimed amount: of concurrent claims exactly one wins.
            if (gems > 0 && st::ClaimReward(c, p.id, f->player, f->claimed, f->claimed + gems)) {
                st::AddBalance(c, p.id, gems, 0);
                if (perDay > 0) st::AddRewardsOnDay(c, p.id, day, gems);
                success = true;
            }
            ojson o;
            o["friends"] = friendsJson(c, p.id);
            o["success"] = success;
            return o;
        });
        return JsonAnswer(out);
    }

    Response event() {
        Identity id = identity();
        json body = ParseBody(req.body);
        auto uuid = NormalizeUuid(Text(body, "uuid", 64));
        if (!uuid) Fail(400, "\"uuid\" must be a UUID");
        std::string name = Text(body, "event", 64);
        if (name.empty()) Fail(400, "\"event\" must not be empty");
        int64_t value = OptInt(body, "value", INT32_MIN, INT32_MAX).value_or(0);
        json data = body;
        for (const char* k : {"uuid", "event", "value"}) data.erase(k);
        std::string text = data.dump(-1, ' ', false, json::error_handler_t::replace);
        if (text.size() > 8192) Fail(413, "event data too large");
        s.db_->transact([&](Connection& c) {
            st::Profile p = authorize(c, id);
            st::InsertEvent(c, *uuid, p.id, name, value, text, now);
        });
        return JsonAnswer({{"success", true}});
    }

    Response registerDevice() {
        Identity id = identity();
        json body = ParseBody(req.body);
        std::string service = Text(body, "msgService", 32);
        std::string token = Text(body, "msgToken", 4096);
        if (!IsIdentifier(service)) Fail(400, "bad \"msgService\"");
        s.db_->transact([&](Connection& c) {
            authorize(c, id);
            st::SetPush(c, id.device, service, token);
        });
        return JsonAnswer({{"success", true}});
    }

    Response health() {
        auto c = s.db_->lease();
        c->exec("SELECT 1");
        Response r;
        r.contentType = "text/plain";
        r.body = "ok\n";
        return r;
    }

    // ---- routing ----

    Response route() {
        std::string path = req.target.substr(0, req.target.find('?'));
        std::vector<std::string> seg;
        for (size_t i = 1; i <= path.size();) {
            size_t j = path.find('/', i);
            if (j == std::string::npos) j = path.size();
            seg.push_back(path.substr(i, j - i));
            i = j + 1;
        }
        const std::string& m = req.method;
        auto only = [&](const char* method) {
            if (m != method) {
                HttpError e{405, "method not allowed"};
                throw e;
            }
        };
        if (path == "/healthz") return only("GET"), health();  // HEAD is answered by the HTTP front as GET
        if (seg.size() < 3 || seg[0] != "api" || seg[1] != "simple") Fail(404, "not found");
        const std::string& op = seg[2];
        size_t n = seg.size();
        if (n == 4 && op == "ghosts") return only("GET"), ghostDownload(seg[3]);
        if (n == 4 && op == "avatars") return only("GET"), avatarFile(seg[3]);

        // Everything else acts for a device: one bucket per device, keyed by its normal form so
        // that spellings of one id share it. Requests without a valid device id (answered 400
        // below) share their address's bucket rather than making one per junk value.
        const std::string* dev = req.header("kx-device-uuid");
        auto device = dev ? NormalizeUuid(*dev) : std::nullopt;
        std::string key = device ? "d:" + *device : "a:" + req.remote;
        double wait = 0;
        if (!s.limiter_.allow(key, &wait)) TooMany("too many requests", wait);

        if (n == 3) {
            using H = Response (Impl::*)();
            static const std::map<std::string, H> posts = {
                {"start", &Impl::start},          {"refresh", &Impl::refresh},
                {"auth", &Impl::auth},            {"deferred_app_link", &Impl::deferredAppLink},
                {"buy", &Impl::buy},              {"state", &Impl::state},
                {"reset", &Impl::reset},          {"gift", &Impl::gift},
                {"ride", &Impl::ride},            {"event", &Impl::event},
                {"register_device", &Impl::registerDevice},
            };
            auto it = posts.find(op);
            if (it == posts.end()) Fail(404, "not found");
            only("POST");
            return (this->*(it->second))();
        }
        if (n == 5 && op == "leaderboards") return only("POST"), leaderboard(seg[3], seg[4]);
        if (n == 5 && op == "ride" && seg[4] == "ghost") return only("POST"), ghostUpload(seg[3]);
        if (n == 5 && op == "friend" && seg[4] == "reward") return only("DELETE"), friendReward(seg[3]);
        Fail(404, "not found");
    }
};

Service::Service(Config config, std::unique_ptr<Database> db, std::string dataDir, Clock clock)
    : config_(std::move(config)),
      db_(std::move(db)),
      dataDir_(std::move(dataDir)),
      clock_(clock ? std::move(clock) : Clock([] { return static_cast<int64_t>(::time(nullptr)); })),
      limiter_(config_.ratePerSecond, config_.rateBurst, config_.rateMaxKeys),
      profileLimiter_(config_.profilesPerMinute / 60, config_.profileBurst, config_.rateMaxKeys) {
    if (config_.devAuth) {
        setVerifier("facebook", std::make_unique<DevLoginVerifier>());
        setVerifier("google", std::make_unique<DevLoginVerifier>());
    }
}

Service::~Service() = default;

void Service::setVerifier(const std::string& provider, std::unique_ptr<LoginVerifier> v) {
    verifiers_[provider] = std::move(v);
}

Response Service::handle(const Request& req) {
    Impl impl{*this, req, clock_()};
    try {
        return impl.route();
    } catch (const HttpError& e) {
        Response r = ErrorAnswer(e);
        if (e.retryAfter > 0) r.headers.emplace_back("Retry-After", std::to_string(static_cast<int64_t>(e.retryAfter)));
        if (e.status == 405) {
            std::string path = req.target.substr(0, req.target.find('?'));
            bool get = path == "/healthz" || path.find("/ghosts/") != std::string::npos ||
                       path.find("/avatars/") != std::string::npos;
            bool del = path.rfind("/reward") == path.size() - 7 && path.find("/friend/") != std::string::npos;
            r.headers.emplace_back("Allow", get ? "GET, HEAD" : del ? "DELETE" : "POST");
        }
        return r;
    } catch (const DbError& e) {
        ErrorLog().line(std::string("store error: ") + e.what());
        if (e.kind == DbError::Kind::Retry) return ErrorAnswer(HttpError{503, "storage is busy, try again"});
        if (e.kind == DbError::Kind::Constraint) return ErrorAnswer(HttpError{409, "conflicting request"});
        return ErrorAnswer(HttpError{500, "storage error"});
    } catch (const json::exception& e) {
        return ErrorAnswer(HttpError{400, "bad JSON value"});
    } catch (const std::exception& e) {
        ErrorLog().line(std::string("internal error: ") + e.what());
        return ErrorAnswer(HttpError{500, "internal error"});
    }
}

}  // namespace skarvel::backend::api
