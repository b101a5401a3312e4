// The route table as clients see it: every route answers its own methods (HEAD wherever GET is),
// any other method gets 405 naming exactly the route's methods, and paths off the table get 404.
#include <set>

#include "ApiFixture.h"

namespace skarvel::backend::test {

namespace {

// The API's routes, with a path of each shape and the Allow header a wrong method must get.
struct Expected {
    const char* pattern;
    std::string path;
    const char* allow;
};

std::vector<Expected> ApiRoutes() {
    std::string ride = Uuid(7, 3);
    return {
        {"/healthz", "/healthz", "GET, HEAD"},
        {"/api/simple/ghosts/{file}", "/api/simple/ghosts/" + ride + ".ghost", "GET, HEAD"},
        {"/api/simple/avatars/{file}", "/api/simple/avatars/a.png", "GET, HEAD"},
        {"/api/simple/start", "/api/simple/start", "POST"},
        {"/api/simple/refresh", "/api/simple/refresh", "POST"},
        {"/api/simple/auth", "/api/simple/auth", "POST"},
        {"/api/simple/deferred_app_link", "/api/simple/deferred_app_link", "POST"},
        {"/api/simple/reset", "/api/simple/reset", "POST"},
        {"/api/simple/ride", "/api/simple/ride", "POST"},
        {"/api/simple/ride/{ride}/ghost", "/api/simple/ride/" + ride + "/ghost", "POST"},
        {"/api/simple/leaderboards/{level}/{scope}", "/api/simple/leaderboards/l1/global", "POST"},
        {"/api/simple/friend/{invite}/reward", "/api/simple/friend/ABC/reward", "DELETE"},
        {"/api/simple/buy", "/api/simple/buy", "POST"},
        {"/api/simple/state", "/api/simple/state", "POST"},
        {"/api/simple/gift", "/api/simple/gift", "POST"},
        {"/api/simple/event", "/api/simple/event", "POST"},
        {"/api/simple/register_device", "/api/simple/register_device", "POST"},
    };
}

const char* const kMethods[] = {"GET", "HEAD", "POST", "DELETE", "PUT", "PATCH"};

}  // namespace

TEST_F(ApiTest, RouteTableAnswersItsMethodsAndNamesThemIn405) {
    Player p = NewPlayer();
    StartPlayer(p);
    std::map<std::string, std::string> id = {{"KX-Profile-UUID", p.profile}, {"KX-Device-UUID", p.device}};

    // The table holds the API's routes, no more and no fewer.
    std::set<std::string> inTable, expected;
    for (const api::Route& r : api::Service::router().routes()) inTable.insert(std::string(r.pattern));
    for (const Expected& e : ApiRoutes()) expected.insert(e.pattern);
    EXPECT_EQ(inTable, expected);

    for (const Expected& e : ApiRoutes()) {
        std::string allow = e.allow;
        for (const char* m : kMethods) {
            std::string method = m;
            bool allowed = allow.find(method) != std::string::npos;
            Reply r = Http(port, method, e.path, method == "POST" ? "{}" : "", id);
            if (allowed) {
                EXPECT_NE(r.status, 405) << method << " " << e.path;
                EXPECT_EQ(r.headers.count("allow"), 0u) << method << " " << e.path;
                if (method == "HEAD") {
                    EXPECT_EQ(r.body, "") << e.path;
                }
            } else {
                EXPECT_EQ(r.status, 405) << method << " " << e.path << ": " << r.body;
                EXPECT_EQ(r.headers["allow"], allow) << method << " " << e.path;
            }
        }
    }
    // HEAD is GET without the body: same status and length.
    Reply get = Http(port, "GET", "/healthz"), head = Http(port, "HEAD", "/healthz");
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.headers["content-length"], std::to_string(get.body.size()));

    // Off the table: a segment more or less, a near-miss of a literal, another base.
    const char* unknown[] = {"/", "/api/simple", "/api/simple/", "/api/simple/nothing", "/api/simple/start/",
                             "/api/simple/ride/x/ghost/more", "/api/simple/ride/x/ghosts", "/api/simple/friend/ABC",
                             "/api/simpler/start", "/API/simple/start", "/healthz/x", "/api/simple/ghosts",
                             "//api/simple/start", "/api/simple/leaderboards/l1"};
    for (const char* path : unknown)
        for (const char* m : {"GET", "POST", "DELETE"}) {
            Reply r = Http(port, m, path, "", id);
            EXPECT_EQ(r.status, 404) << m << " " << path;
            EXPECT_EQ(r.headers.count("allow"), 0u) << m << " " << path;
        }
}

}  // namespace skarvel::backend::test
