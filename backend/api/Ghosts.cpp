// Ghost files: uploads of a best ride's ghost and their downloads; avatar pictures, the other download.
#include "backend/api/Handlers.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

// Checks size and header before starting a transaction; ownership, the best-ride rule, the verdict
// and the storing then share one transaction. Sending the same bytes again succeeds without
// storing them twice, so a client can repeat an upload whose answer it lost.
Response HandleGhostUpload(Exchange& x, const PathParams& params) {
    Identity id = x.identity();
    auto ride = NormalizeUuid(params["ride"]);
    if (!ride) Fail(400, "bad ride UUID");
    if (x.req.body.size() > x.cfg().maxGhostBytes) Fail(413, "the ghost is too large");
    const std::string& g = x.req.body;
    // "GHO", version 2, a 7-bit length-prefixed vehicle name and three int32 origins.
    if (g.size() < 4 || g.compare(0, 3, "GHO") != 0 || g[3] != 2) Fail(422, "not a version 2 ghost file");
    size_t pos = 4, len = 0;
    // Each byte adds seven bits, lowest group first, and its top bit announces another byte. 0xAC
    // 0x02 gives 44 + (2 << 7) = 300, which the limit of 64 below refuses. The shift limit ends
    // the loop after five bytes.
    for (int shift = 0;; shift += 7) {
        if (pos >= g.size() || shift > 28) Fail(422, "broken ghost header");
        unsigned char b = static_cast<unsigned char>(g[pos++]);
        len |= static_cast<size_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) break;
    }
    // pos now stands at the name. With a one-byte length and a six-letter name, the file needs at
    // least 5 + 6 + 12 = 23 bytes.
    if (len == 0 || len > 64 || pos + len + 12 > g.size()) Fail(422, "broken ghost header");
    std::optional<std::string> failure;
    x.db().transact([&](Connection& c) {
        // Cleared on entry, so that if this body runs more than once, only the last run's verdict
        // is answered.
        failure.reset();
        st::Profile p = x.authorize(c, id);
        auto r = st::RideByUuid(c, *ride);
        if (!r || r->player != p.id) Fail(404, "no such ride of this player");
        auto existing = st::Ghost(c, *ride);
        if (existing) {
            if (*existing != g) Fail(409, "a different ghost is already stored for this ride");
            // Repeats the stored verdict instead of checking again. A ride with no verdict, or one
            // other than "failed", is answered as verified.
            if (auto v = st::VerificationOf(c, *ride)) failure = v->state == "failed" ? std::optional(v->reason) : std::nullopt;
            return false;
        }
        auto best = st::BestOf(c, p.id, r->level);
        if (!best || best->ride != r->uuid) Fail(409, "this ride's ghost is not wanted");
        if (!x.cfg().verify.enabled) {
            bool put = st::PutGhost(c, *ride, g, x.now);
            st::TouchBest(c, p.id, r->level);
            return put;
        }
        // Checked here, in the upload, so a ride whose ghost passes ranks as soon as this answers.
        auto geo = x.cfg().geometry.find(r->level);
        // A level without geometry is still checked, with a null pointer in its place.
        failure = VerifyGhost(g, {r->vehicle, r->distance, r->time, r->completed},
                              geo == x.cfg().geometry.end() ? nullptr : geo->second.get(), x.cfg().verify);
        // A failed check does not refuse the upload: verdict and ghost are both stored, and the
        // answer is a success with "verified" false.
        st::SetVerification(c, {r->uuid, p.id, r->level, failure ? "failed" : "passed", failure.value_or(""), x.now});
        bool put = st::PutGhost(c, *ride, g, x.now);
        st::TouchBest(c, p.id, r->level);  // boards learn that the ride now has a ghost, and its verdict
        return put;
    });
    // The reason stays with the operator; the player learns only that the ride is not ranked.
    return JsonAnswer({{"success", true}, {"verified", !failure}});
}

Response HandleGhostDownload(Exchange& x, const PathParams& params) {
    const std::string file = params["file"];
    const std::string suffix = ".ghost";
    // The <= also turns away a bare ".ghost", which has no ride in front of the suffix.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        Fail(404, "not found");
    auto ride = NormalizeUuid(file.substr(0, file.size() - suffix.size()));
    if (!ride) Fail(404, "not found");
    auto c = x.db().lease();
    auto g = st::Ghost(*c, *ride);
    if (!g) Fail(404, "no ghost for this ride");
    Response r;
    r.contentType = "application/octet-stream";
    // The "g:" prefix keeps ghost keys apart from the "a:" keys of avatars in the same download
    // store.
    r.sharedBody = x.downloads().share("g:" + *ride, std::move(*g));
    // "immutable" can be promised because an upload never replaces a stored ghost with different
    // bytes.
    r.headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
    return r;
}

Response HandleAvatar(Exchange& x, const PathParams& params) {
    const std::string file = params["file"];
    // Only names on the configured list are served, and this is settled before the name becomes
    // part of a path.
    if (!IsFileName(file) ||
        std::find(x.cfg().avatars.begin(), x.cfg().avatars.end(), file) == x.cfg().avatars.end())
        Fail(404, "not found");
    std::ifstream in(x.dataDir() + "/avatars/" + file, std::ios::binary);
    if (!in) Fail(404, "not found");
    std::ostringstream ss;
    ss << in.rdbuf();
    Response r;
    auto dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
    r.contentType = ext == "png" ? "image/png" : (ext == "jpg" || ext == "jpeg") ? "image/jpeg" : "application/octet-stream";
    r.sharedBody = x.downloads().share("a:" + file, std::move(ss).str());
    r.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return r;
}

}  // namespace skarvel::backend::api
