/*
 * Carries out the steps handlers share: reading JSON bodies, checking headers and building
 * answers. Body readers go through Field, which treats null as missing; the Opt variants return an
 * empty optional in that case, and the required ones build on them and fail. Errors are thrown as
 * HttpError, so a handler's code after a reader can rely on the value. identity() checks only the
 * form of the headers, and its result then goes to authorize(), which asks the database whether
 * the device belongs to the profile.
 */
#include "backend/api/Exchange.h"

#include <cctype>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

// The replace handler matters because dump() would otherwise throw on text that is not valid
// UTF-8, such as a stored name.
Response JsonAnswer(const ojson& j, int status) {
    Response r;
    r.status = status;
    r.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

// Only business refusals carry "success": Refuse gives {"success":false,"error":...} with 409,
// while Fail gives the error alone.
Response ErrorAnswer(const HttpError& e) {
    ojson j;
    if (e.business) j["success"] = false;
    j["error"] = e.message;
    return JsonAnswer(j, e.status);
}

// ---- reading JSON bodies ----

json ParseBody(const std::string& body) {
    if (body.empty()) Fail(400, "the body must be a JSON object");
    // Deep nesting is refused before parsing: nothing the client sends nests beyond a few levels.
    int depth = 0;
    // Brackets inside strings must not count. After a backslash the next character is skipped, so
    // in {"a":"\"["} the escaped quote does not end the string and the depth stays 1.
    bool inString = false, escaped = false;
    for (char ch : body) {
        if (inString) {
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            // 32 open levels pass and the 33rd is refused.
            if (++depth > 32) Fail(400, "JSON nested too deeply");
        } else if (ch == '}' || ch == ']') {
            // Stray closing brackets can take the depth below zero; such text is left for the
            // parser to refuse.
            --depth;
        }
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded()) Fail(400, "malformed JSON");
    if (!j.is_object()) Fail(400, "the body must be a JSON object");
    return j;
}

// The pointer goes into `o` and is valid only while `o` lives unchanged.
const json* Field(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> OptText(const json& o, const char* key, size_t max) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    if (!f->is_string()) Fail(400, std::string("\"") + key + "\" must be text");
    std::string s = f->get<std::string>();
    if (!IsCleanText(s, max)) Fail(400, std::string("\"") + key + "\" is too long or holds control characters");
    return s;
}

std::string Text(const json& o, const char* key, size_t max) {
    auto s = OptText(o, key, max);
    if (!s) Fail(400, std::string("\"") + key + "\" is required");
    return *s;
}

std::string Ident(const json& o, const char* key) {
    std::string s = Text(o, key, 64);
    if (!IsIdentifier(s)) Fail(400, std::string("\"") + key + "\" is not a valid identifier");
    return s;
}

// Takes whole numbers only: 3 passes, 3.0 is refused as not an integer. `lo` and `hi` are both
// allowed values.
std::optional<int64_t> OptInt(const json& o, const char* key, int64_t lo, int64_t hi) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    int64_t v;
    if (f->is_number_unsigned()) {
        // Compared while still unsigned; after the cast 9223372036854775808 would show up as a
        // negative number.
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
    // Comparisons with NaN are false, so the range test alone would let it through.
    if (!std::isfinite(v) || v < lo || v > hi) Fail(422, std::string("\"") + key + "\" is out of range");
    return v;
}

std::optional<bool> OptBool(const json& o, const char* key) {
    const json* f = Field(o, key);
    if (!f) return std::nullopt;
    if (!f->is_boolean()) Fail(400, std::string("\"") + key + "\" must be true or false");
    return f->get<bool>();
}

// Returns a reference into `o`, so the body must outlive it.
const json& Object(const json& o, const char* key) {
    const json* f = Field(o, key);
    if (!f || !f->is_object()) Fail(400, std::string("\"") + key + "\" must be an object");
    return *f;
}

Response Answer(const Outcome& o) {
    Response r;
    r.status = o.status;
    r.body = o.body;
    return r;
}

// Null when the provider has no verifier, which callers must check. The service keeps ownership.
LoginVerifier* Exchange::verifier(const std::string& provider) const {
    auto it = s.verifiers_.find(provider);
    return it == s.verifiers_.end() ? nullptr : it->second.get();
}

void Exchange::limitRate() const {
    // One bucket per device, keyed by its normal form so that spellings of one id share it.
    // Requests without a valid device id (answered 400 by their handler) share their address's
    // bucket rather than making one per junk value.
    const std::string* dev = req.header("kx-device-uuid");
    auto device = dev ? NormalizeUuid(*dev) : std::nullopt;
    // The prefixes keep device keys and address keys apart in the one limiter.
    std::string key = device ? "d:" + *device : "a:" + req.remote;
    double wait = 0;
    // TooMany rounds the wait up to whole seconds, at least 1: 0.2 is sent as 1 and 2.3 as 3.
    if (!s.limiter_.allow(key, &wait)) TooMany("too many requests", wait);
}

Identity Exchange::identity() const {
    const std::string* p = req.header("kx-profile-uuid");
    const std::string* d = req.header("kx-device-uuid");
    if (!p || !d) Fail(400, "KX-Profile-UUID and KX-Device-UUID are required");
    auto pu = NormalizeUuid(*p), du = NormalizeUuid(*d);
    if (!pu || !du) Fail(400, "KX-Profile-UUID and KX-Device-UUID must be UUIDs");
    return {*pu, *du};
}

st::Profile Exchange::authorize(Connection& c, const Identity& id, bool lock, bool write) const {
    auto p = st::BoundProfile(c, id.profile, id.device, lock);
    if (!p) Fail(403, "this device is not bound to the profile");
    // The flag is cleared in the copy too, so the caller's profile matches what ConfirmDevice just
    // did. Callers that only read pass `write` as false to skip this.
    if (write && p->deviceFromReset) {
        st::ConfirmDevice(c, id.device);
        p->deviceFromReset = false;
    }
    return *p;
}

std::string Exchange::baseUrl() const {
    if (!cfg().publicUrl.empty()) return cfg().publicUrl;
    std::string host = "localhost";
    if (const std::string* h = req.header("host")) {
        // The header ends up in addresses given to clients, so one character outside this set
        // drops it for "localhost". Colon and square brackets allow ports and IPv6 hosts.
        bool ok = !h->empty() && h->size() <= 255;
        for (char c : *h)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' ||
                  c == ']'))
                ok = false;
        if (ok) host = *h;
    }
    return std::string(req.tls ? "https://" : "http://") + host;
}

// Without the header the result is empty and once() runs the request with no stored answer. The
// normal form makes a repeat match even when its id is spelled differently.
std::optional<std::string> Exchange::requestId() const {
    const std::string* h = req.header("kx-request-uuid");
    if (!h) return std::nullopt;
    auto u = NormalizeUuid(*h);
    if (!u) Fail(400, "KX-Request-UUID must be a UUID");
    return u;
}

}  // namespace skarvel::backend::api
