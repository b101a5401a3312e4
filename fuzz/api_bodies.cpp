// Each endpoint's body reader behind the API's router. An input is
// <route byte><caller byte><path segments, '/'-separated>\n<body>: the route byte picks one of
// the service's routes, the caller byte one of a few players (or one with bad identity
// headers), the segments fill the route's named parts. Every answer must be a status the
// API gives, never a 500, and a JSON body.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/ServerFixture.h"

using namespace skarvel;
using namespace skarvel::backend;

namespace {
std::string FillPattern(std::string_view pattern, std::string_view segments) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '{') {
            size_t close = pattern.find('}', i);
            size_t slash = segments.find('/');
            out += segments.substr(0, slash);
            segments = slash == std::string_view::npos ? std::string_view() : segments.substr(slash + 1);
            i = close + 1;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

const char* kProfiles[] = {"00000001-0000-4000-8001-000000000001", "00000001-0000-4000-8001-000000000002",
                           "00000001-0000-4000-8001-000000000003"};
const char* kDevices[] = {"00000002-0000-4000-8002-000000000001", "00000002-0000-4000-8002-000000000002",
                          "00000002-0000-4000-8002-000000000003"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ServerFixture* server = new fuzz::ServerFixture();
    if (size < 2) return 0;
    const auto& routes = api::Service::router().routes();
    const api::Route& route = routes[data[0] % routes.size()];
    uint8_t caller = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t eol = rest.find('\n');
    std::string_view segments = eol == std::string_view::npos ? std::string_view() : rest.substr(0, eol);
    std::string_view body = eol == std::string_view::npos ? rest : rest.substr(eol + 1);

    api::Request r;
    r.method = route.methods & api::kPost ? "POST" : route.methods & api::kDelete ? "DELETE" : "GET";
    r.target = FillPattern(route.pattern, segments);
    r.body = std::string(body);
    r.remote = "127.0.0.1";
    int who = caller % 4;
    if (who < 3) {
        r.headers["kx-profile-uuid"] = kProfiles[who];
        r.headers["kx-device-uuid"] = kDevices[who];
    } else {
        r.headers["kx-profile-uuid"] = std::string(segments);
        r.headers["kx-device-uuid"] = "not a uuid";
    }
    r.headers["kx-version"] = caller & 0x10 ? "1.0" : "0.1";
    r.headers["kx-platform"] = caller & 0x20 ? "Linux" : "Android";
    r.headers["content-type"] = "application/json";

    api::Response a = server->service().handle(r);
    FUZZ_CHECK(a.status >= 200 && a.status < 600, "an HTTP status");
    FUZZ_CHECK(a.status != 500, "no request makes the API fail inside");
    if (a.contentType == "application/json" && !a.sharedBody && !a.body.empty())
        FUZZ_CHECK(!nlohmann::json::parse(a.body, nullptr, false).is_discarded(), "a JSON answer is JSON");
    return 0;
}
