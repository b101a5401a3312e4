// Profiles and their devices: first start and recovery, refresh, logins, app links, reset.
#include "backend/api/Handlers.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

// A ChaCha20 keystream per thread, keyed once from the system's entropy: invite codes and
// device ids stay unguessable without asking the kernel on every registration.
class SecureRandom {
public:
    // Eight 32-bit words make the 256-bit key. It stays fixed for the object's life; only the
    // counter changes from block to block.
    SecureRandom() {
        std::random_device rd;
        for (int i = 0; i < 8; ++i) key_[i] = rd();
    }
    // Hands out the block one word at a time and makes a new one after the sixteenth.
    uint32_t next() {
        if (used_ == 16) refill();
        return block_[used_++];
    }
    // Uniform in [0, n), without the bias of a plain modulo.
    uint32_t below(uint32_t n) {
        // The limit is a multiple of n, so each remainder is equally likely below it. For n = 32,
        // UINT32_MAX % 32 is 31 and the limit 4294967264; the few values from there up are drawn
        // again. n must not be 0.
        uint32_t limit = UINT32_MAX - UINT32_MAX % n;
        for (;;) {
            uint32_t v = next();
            if (v < limit) return v % n;
        }
    }

private:
    // c must lie between 1 and 31, since a shift by 32 is undefined; the rounds use 16, 12, 8 and
    // 7.
    static uint32_t Rotl(uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }
    static void Quarter(uint32_t* x, int a, int b, int c, int d) {
        x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 16);
        x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 12);
        x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 8);
        x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 7);
    }
    void refill() {
        // ChaCha's state: four constant words, the key in words 4 to 11, a 64-bit block counter in
        // 12 and 13. Words 14 and 15 stay zero through the initializer.
        uint32_t in[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
        for (int i = 0; i < 8; ++i) in[4 + i] = key_[i];
        in[12] = static_cast<uint32_t>(counter_);
        in[13] = static_cast<uint32_t>(counter_ >> 32);
        // Must advance with each block: the same key and counter would give the same sixteen words
        // again.
        ++counter_;
        uint32_t x[16];
        std::copy(in, in + 16, x);
        // Each pass is two rounds, first the columns and then the diagonals, so ten passes make
        // the twenty rounds.
        for (int r = 0; r < 10; ++r) {
            Quarter(x, 0, 4, 8, 12); Quarter(x, 1, 5, 9, 13); Quarter(x, 2, 6, 10, 14); Quarter(x, 3, 7, 11, 15);
            Quarter(x, 0, 5, 10, 15); Quarter(x, 1, 6, 11, 12); Quarter(x, 2, 7, 8, 13); Quarter(x, 3, 4, 9, 14);
        }
        // Without adding the input back, the rounds could be run in reverse from the output to the
        // key.
        for (int i = 0; i < 16; ++i) block_[i] = x[i] + in[i];
        used_ = 0;
    }
    uint32_t key_[8];
    uint64_t counter_ = 0;
    uint32_t block_[16];
    // 16 means the block is used up, so the first next() fills it before reading.
    int used_ = 16;
};

// Each thread has its own generator, created on first use, so no lock is needed and no two threads
// share a counter.
SecureRandom& Rng() {
    thread_local SecureRandom rng;
    return rng;
}

// Makes a version 4 UUID from 16 random bytes. The two masks fix the version and variant bits, for
// example 0xab becomes 0x4b in byte 6 and 0xff becomes 0xbf in byte 8, which leaves 122 random
// bits.
std::string RandomUuid() {
    uint32_t words[4];
    for (uint32_t& w : words) w = Rng().next();
    unsigned char b[16];
    for (int i = 0; i < 16; ++i) b[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    // 36 characters and the terminating zero.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return out;
}

// The alphabet has exactly 32 characters, the bound passed to below(); change both together. Eight
// draws give 2^40 possible codes, but nothing here checks that a code is free, so HandleStart
// draws another when creation fails.
std::string RandomInvite() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // no look-alikes
    std::string s;
    for (int i = 0; i < 8; ++i) s += kAlphabet[Rng().below(32)];
    return s;
}

// "en-US", "en_US", "pt-BR,pt;q=0.9" -> the region in capitals, when there is one.
std::optional<std::string> RegionOf(std::string_view locale) {
    // Looks for the first separator that has at least two characters before it and one after. In
    // "pt-BR,pt;q=0.9" that is index 2, which gives "BR". Only the first language tag counts: a
    // comma or semicolon ends the search, so "en,pt-BR" has no region.
    for (size_t i = 0; i + 2 < locale.size() + 1; ++i) {
        if ((locale[i] == '-' || locale[i] == '_') && i + 2 < locale.size() + 1 && i >= 2) {
            std::string r;
            for (size_t k = i + 1; k < locale.size() && k < i + 3; ++k) r += static_cast<char>(std::toupper(locale[k]));
            // The two letters must end the subtag: in "zh-Hans" an "n" follows "HA", so that is a
            // script and not a region.
            bool endOk = i + 3 >= locale.size() || !std::isalpha(static_cast<unsigned char>(locale[i + 3]));
            if (IsCountry(r) && endOk) return r;
            return std::nullopt;
        }
        if (locale[i] == ',' || locale[i] == ';') break;
    }
    return std::nullopt;
}

// The doubler runs until the later of the player's own end and the one configured for everybody.
ojson ProfileJson(Exchange& x, const st::Profile& p) {
    return {{"uuid", p.uuid},
            {"playerId", p.id},
            {"invite", p.invite},
            {"nick", p.nick},
            {"country", p.country},
            {"coinDoublerValid", std::max(p.coinDoublerUntil, x.cfg().coinDoublerUntil)}};
}

// Starts as an array so that a profile without logins answers [] and not null.
ojson AccountsJson(Connection& c, int64_t player) {
    ojson a = ojson::array();
    for (const auto& [provider, id] : st::Accounts(c, player)) a.push_back({{"provider", provider}, {"id", id}});
    return a;
}

struct Login {
    std::string provider, account;
};

// An "auth" that is not an object is refused with 400, while an unknown provider or a rejected
// credential gives an empty result. The callers treat that differently: HandleStart goes on
// without the login, HandleAuth answers 401. Both call this before their transaction, so none is
// held open while the verifier works.
std::optional<Login> VerifyLogin(Exchange& x, const json& auth) {
    if (!auth.is_object()) Fail(400, "\"auth\" must be an object");
    std::string provider = Text(auth, "provider", 32);
    const char* key = provider == "google" ? "authCode" : "token";
    std::string credential = Text(auth, key, 8192);
    LoginVerifier* verifier = x.verifier(provider);
    if (!verifier) return std::nullopt;
    auto account = verifier->verify(credential);
    if (!account) return std::nullopt;
    return Login{provider, *account};
}

// Links the login to the profile, or, when the account already belongs to another
// profile, moves this device over to that one. Returns the profile now in use.
st::Profile ApplyLogin(Exchange& x, Connection& c, const st::Profile& p, const Identity& id, const Login& login,
                       bool& switched) {
    // An account that is free, already this profile's, or whose owner's profile cannot be found
    // goes on to the link below.
    auto owner = st::AccountOwner(c, login.provider, login.account);
    if (owner && *owner != p.id) {
        auto other = st::ProfileById(c, *owner);
        if (other) {
            // The old binding goes first, because BindDevice may answer with an existing owner
            // instead of the one asked for.
            st::UnbindDevice(c, id.device);
            st::BindDevice(c, id.device, other->id, x.now);
            switched = true;
            return *other;
        }
    }
    st::LinkAccount(c, login.provider, login.account, p.id);
    return p;
}

}  // namespace

// Finds, recovers or creates the profile for the caller's identity, then applies login, state,
// link and push token to it. Input is parsed before the transaction, and all database work shares
// that one transaction, so a refusal midway leaves nothing half registered.
Response HandleStart(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    std::optional<Login> login;
    if (const json* auth = Field(body, "auth")) login = VerifyLogin(x, *auth);
    std::optional<st::State> state;
    if (Field(body, "state")) state = ParseState(x, Object(body, "state"));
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
    // A forced country wins; then come the Accept-Language header, "preferredLanguage", "language"
    // and the default. A source without a recognizable region passes the choice to the next. The
    // result is used only when a profile is created.
    std::string country = x.cfg().forceCountry;
    if (country.empty()) {
        std::optional<std::string> region;
        if (const std::string* al = x.req.header("accept-language")) region = RegionOf(*al);
        for (const char* key : {"preferredLanguage", "language"})
            if (!region)
                if (auto v = OptText(body, key, 64)) region = RegionOf(*v);
        country = region.value_or(x.cfg().defaultCountry);
    }

    // Filled inside the transaction and read after it, when the levels may still have to be added.
    st::Profile final;
    bool levelsAdded = false;
    ojson out = x.db().transact([&](Connection& c) {
        bool restored = false;
        auto profile = st::ProfileByUuid(c, id.profile, true);
        auto owner = st::DeviceOwner(c, id.device);
        // A concurrent first start of this identity may have committed between the two reads.
        if (!profile && owner) profile = st::ProfileByUuid(c, id.profile, true);
        // Captures by reference, so after a lost race it checks the profile and owner as read
        // again, not the first results.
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
                // Recovery needs both halves: the old profile must exist and the old device must
                // be bound to it. Otherwise the start goes on as a new player's, without an error.
                if (old && oldOwner && *oldOwner == old->id) {
                    if (st::BindDevice(c, id.device, old->id, x.now) != old->id)
                        Fail(403, "this device belongs to another profile");
                    profile = old;
                    restored = true;
                }
            }
            if (!profile) {
                // Reached only when a new profile is needed, so known and recovered players do not
                // use up the address's allowance.
                double wait = 0;
                if (!x.profileLimiter().allow(x.req.remote, &wait))
                    TooMany("too many new profiles from this address", wait);
                bool taken = false;  // the uuid was registered meanwhile by a concurrent start
                // Each attempt draws a fresh invite code. When creation fails, looking up the uuid
                // tells a concurrent registration, which ends the loop, from other failures, which
                // are tried again up to eight times.
                for (int attempt = 0; !profile && !taken && attempt < 8; ++attempt) {
                    profile = st::CreateProfile(c, id.profile, RandomInvite(), x.cfg().nickPrefix, country,
                                                x.cfg().initialJams, x.cfg().initialCoins, x.now);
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
                    if (st::BindDevice(c, id.device, profile->id, x.now) != profile->id)
                        Fail(403, "this device belongs to another profile");
                    // Release notes are for players who had the older version.
                    for (const auto& u : x.cfg().updates) st::MarkHandedOut(c, profile->id, "update", u.id, x.now);
                }
            }
        }
        if (login) {
            bool switched = false;
            profile = ApplyLogin(x, c, *profile, id, *login, switched);
            // Moving to another profile counts as a restore: the state sent by this device must
            // not overwrite that profile's own.
            restored = restored || switched;
        }
        // State flows one way per start: the client's replaces the stored one, or, after a
        // restore, the stored one is sent back below.
        if (state && !restored) st::ReplaceState(c, profile->id, *state);
        if (url) LinkByUrl(x, c, *profile, *url);
        if (msgService && !msgService->empty()) st::SetPush(c, id.device, *msgService, msgToken.value_or(""));
        ojson o;
        o["profile"] = ProfileJson(x, *profile);
        o["configuration"] = x.cfg().configuration;
        o["accounts"] = AccountsJson(c, profile->id);
        if (restored) o["state"] = StateJson(st::LoadState(c, profile->id));
        o["friends"] = FriendsJson(x, c, profile->id);
        OneShots(x, c, profile->id, o);
        o["gift"] = GiftJson(x, c, *profile);
        // No gift means no key in the answer, not a null.
        if (o["gift"].is_null()) o.erase("gift");
        final = *profile;
        levelsAdded = AddLevelsWithoutBests(x, c, o, *profile);
        return o;
    });
    // Fallback for when the transaction did not add the levels itself; it runs once that
    // transaction is done.
    if (!levelsAdded) AddLevels(x, out, final);
    return JsonAnswer(out);
}

// Answers for a profile that already exists: authorize comes first, and nothing here registers or
// recovers one. The link is applied before the friends are read, so the list reflects it.
Response HandleRefresh(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    auto url = OptText(body, "url", 2048);
    st::Profile final;
    ojson out = x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id);
        if (url) LinkByUrl(x, c, p, *url);
        ojson o;
        o["profile"] = ProfileJson(x, p);
        o["configuration"] = x.cfg().configuration;
        o["accounts"] = AccountsJson(c, p.id);
        o["friends"] = FriendsJson(x, c, p.id);
        OneShots(x, c, p.id, o);
        final = p;
        return o;
    });
    AddLevels(x, out, final);
    return JsonAnswer(out);
}

// Adds a login to a running profile. Unlike at first start, a login that cannot be verified ends
// the request.
Response HandleAuth(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    const json* a = Field(body, "auth");
    if (!a) Fail(400, "\"auth\" is required");
    auto login = VerifyLogin(x, *a);
    if (!login) Fail(401, "the login could not be verified");
    st::Profile final;
    ojson out = x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id);
        bool switched = false;
        // From here on p is the profile in use, possibly another than the one authorized, and the
        // whole answer is built from it.
        p = ApplyLogin(x, c, p, id, *login, switched);
        ojson o;
        o["profile"] = ProfileJson(x, p);
        o["accounts"] = AccountsJson(c, p.id);
        // Sent only after a switch, when the client needs the other profile's state in place of
        // its own.
        if (switched) o["state"] = StateJson(st::LoadState(c, p.id));
        o["friends"] = FriendsJson(x, c, p.id);
        final = p;
        return o;
    });
    AddLevels(x, out, final);
    return JsonAnswer(out);
}

// Storing the link and acting on it share one transaction, so a failure in either undoes both.
Response HandleDeferredAppLink(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    std::string link = Text(body, "appLink", 2048);
    x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id);
        st::InsertAppLink(c, p.id, link, x.now);
        LinkByUrl(x, c, p, link);
    });
    return JsonAnswer({{"success", true}});
}

// Starts the player over within the same profile: state and bests are replaced, the profile's id
// stays, and the client gets a new device UUID to use from now on.
Response HandleReset(Exchange& x, const PathParams&) {
    Identity id = x.identity();
    json body = ParseBody(x.req.body);
    const json& old = Object(body, "state");
    // Made outside the transaction because the answer has to carry the same UUID that was bound.
    std::string device = RandomUuid();
    x.db().transact([&](Connection& c) {
        st::Profile p = x.authorize(c, id, true);
        // Keep what the player had, for support; the server copy starts over.
        st::InsertEvent(c, RandomUuid(), p.id, "reset", 0, old.dump(), x.now);
        // The old device stays bound until the new one is used: if this answer is lost, the
        // client keeps its old device UUID and must not be locked out of its profile.
        st::BindResetDevice(c, device, id.device, p.id, x.now, x.cfg().resetKeepDevices);
        // Runs after the event above has been stored, in the same transaction, so progress is not
        // cleared without that record.
        st::ReplaceState(c, p.id, InitialState(x));
        st::RemoveBests(c, p.id);
    });
    return JsonAnswer({{"device", device}});
}

}  // namespace skarvel::backend::api
