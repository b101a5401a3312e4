/*
 * Finds the route for a path by comparing it with each pattern in table order, segment by segment,
 * and tells from method bits whether that route takes the request. The first match wins, so an
 * earlier pattern hides later ones of the same shape. Methods play no part in the search, which
 * lets the caller tell a wrong method from an unknown path.
 */
#include "backend/api/Router.h"

namespace skarvel::backend::api {

std::string PathParams::operator[](std::string_view name) const {
    for (const auto& [n, v] : values_)
        if (n == name) return std::string(v);
    return {};
}

uint8_t MethodBit(std::string_view method) {
    if (method == "GET" || method == "HEAD") return kGet;
    if (method == "POST") return kPost;
    if (method == "DELETE") return kDelete;
    return 0;
}

bool Route::allows(std::string_view method) const { return (methods & MethodBit(method)) != 0; }

std::string Route::allowHeader() const {
    std::string out;
    auto add = [&](const char* m) { out += out.empty() ? m : std::string(", ") + m; };
    if (methods & kGet) add("GET"), add("HEAD");
    if (methods & kPost) add("POST");
    if (methods & kDelete) add("DELETE");
    return out;
}

bool Route::match(std::string_view path, PathParams* params) const {
    if (path.empty() || path[0] != '/') return false;
    std::string_view pat = pattern.substr(1), rest = path.substr(1);
    while (true) {
        size_t pe = pat.find('/'), re = rest.find('/');
        std::string_view ps = pat.substr(0, pe), rs = rest.substr(0, re);
        if (ps.size() >= 2 && ps.front() == '{' && ps.back() == '}') {
            if (params) params->add(ps.substr(1, ps.size() - 2), rs);
        } else if (ps != rs) {
            return false;
        }
        // Two npos mean both ran out together, a match; pattern "/a" against "/a/b" gives only one
        // and fails.
        if (pe == std::string_view::npos || re == std::string_view::npos) return pe == re;
        pat.remove_prefix(pe + 1);
        rest.remove_prefix(re + 1);
    }
}

const Route* Router::find(std::string_view path, PathParams* params) const {
    for (const Route& r : routes_) {
        // Fresh for each route, as a failed match may already have added segments.
        PathParams found;
        if (!r.match(path, &found)) continue;
        if (params) *params = std::move(found);
        return &r;
    }
    return nullptr;
}

}  // namespace skarvel::backend::api
