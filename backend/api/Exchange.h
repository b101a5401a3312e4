#pragma once
// What every handler shares: the request at hand with the service behind it, the identity check,
// rate limiting, request ids, and the readers and writers of JSON bodies. Handlers fail by
// throwing HttpError (Fail, Refuse, TooMany); Service::handle turns it into the answer.
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/api/Service.h"
#include "backend/store/Store.h"

namespace skarvel::backend::api {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace st = store;

inline constexpr std::string_view kBase = "/api/simple";

struct HttpError {
    int status;
    std::string message;
    bool business = false;  // a refused purchase or claim: the answer also says "success": false
    double retryAfter = 0;  // seconds, sent as Retry-After when set
};

[[noreturn]] inline void Fail(int status, std::string msg) { throw HttpError{status, std::move(msg)}; }
[[noreturn]] inline void Refuse(std::string msg) { throw HttpError{409, std::move(msg), true}; }
[[noreturn]] inline void TooMany(std::string msg, double retryAfter) {
    throw HttpError{429, std::move(msg), false, std::max(1.0, std::ceil(retryAfter))};
}

Response JsonAnswer(const ojson& j, int status = 200);
Response ErrorAnswer(const HttpError& e);

// ---- reading JSON bodies: 400 for a wrong shape, 422 for a value out of range ----

json ParseBody(const std::string& body);
const json* Field(const json& o, const char* key);  // null when missing or null
std::optional<std::string> OptText(const json& o, const char* key, size_t max = 256);
std::string Text(const json& o, const char* key, size_t max = 256);
std::string Ident(const json& o, const char* key);
std::optional<int64_t> OptInt(const json& o, const char* key, int64_t lo, int64_t hi);
int64_t Int(const json& o, const char* key, int64_t lo, int64_t hi);
std::optional<double> OptNumber(const json& o, const char* key, double lo, double hi);
std::optional<bool> OptBool(const json& o, const char* key);
const json& Object(const json& o, const char* key);

struct Identity {
    std::string profile, device;
};

// A stored or fresh answer of a request the client may send twice.
struct Outcome {
    int status = 200;
    std::string body;
};

Response Answer(const Outcome& o);

// One request being answered, with what the handlers need of the service.
struct Exchange {
    Service& s;
    const Request& req;
    int64_t now;

    const Config& cfg() const { return s.config_; }
    Database& db() const { return *s.db_; }
    ranking::Boards& boards() const { return s.boards_; }
    // True at most once per second per level: time to promote bests whose grace ran out.
    bool sweepDue(const std::string& level) const {
        std::lock_guard<std::mutex> lock(s.sweepMutex_);
        int64_t& last = s.sweptAt_[level];
        if (last == now) return false;
        last = now;
        return true;
    }
    SharedBodies& downloads() const { return s.downloads_; }
    RateLimiter& profileLimiter() const { return s.profileLimiter_; }
    const std::string& dataDir() const { return s.dataDir_; }
    LoginVerifier* verifier(const std::string& provider) const;

    // Takes a token from the bucket of the request's device; 429 when it is empty.
    void limitRate() const;

    // The KX-Profile-UUID and KX-Device-UUID headers in normal form; 400 without them.
    Identity identity() const;

    // The profile named by the headers, when the device is bound to it; 403 otherwise.
    // Inside a transaction (`write`), the first use of a device handed out by /reset unbinds
    // the device it replaces.
    st::Profile authorize(Connection& c, const Identity& id, bool lock = false, bool write = true) const;

    // Where the addresses handed out start: publicUrl, else the request's host and scheme.
    std::string baseUrl() const;

    std::optional<std::string> requestId() const;  // KX-Request-UUID; 400 when not a UUID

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
};

}  // namespace skarvel::backend::api
