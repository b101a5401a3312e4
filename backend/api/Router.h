#pragma once
// The server's routes as one table of {methods, path pattern, handler}: the same entries decide
// where a request goes and what a 405's Allow header lists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/api/Http.h"

namespace skarvel::backend::api {

struct Exchange;

enum Method : uint8_t { kGet = 1, kPost = 2, kDelete = 4 };

// The named segments of a matched path ("{file}" in the pattern), pointing into the request.
class PathParams {
public:
    void add(std::string_view name, std::string_view value) { values_.emplace_back(name, value); }
    std::string operator[](std::string_view name) const;

private:
    std::vector<std::pair<std::string_view, std::string_view>> values_;
};

using RouteHandler = Response (*)(Exchange&, const PathParams&);

struct Route {
    uint8_t methods;           // Method bits; HEAD is answered wherever GET is
    std::string_view pattern;  // "/api/simple/ghosts/{file}": literal segments and named ones
    RouteHandler handler;
    bool rateLimited;  // counts against the device's (or address's) token bucket

    bool allows(std::string_view method) const;
    std::string allowHeader() const;  // "GET, HEAD", "POST", ...
    // True when `path` has the pattern's shape; a named segment takes any one segment, empty too.
    bool match(std::string_view path, PathParams* params) const;
};

class Router {
public:
    explicit Router(std::vector<Route> routes) : routes_(std::move(routes)) {}

    // The route whose pattern the path (without query) has, filling `params`.
    const Route* find(std::string_view path, PathParams* params) const;
    const std::vector<Route>& routes() const { return routes_; }

private:
    std::vector<Route> routes_;
};

// Method bits of a request method; HEAD counts as GET, unknown methods as none.
uint8_t MethodBit(std::string_view method);

}  // namespace skarvel::backend::api
