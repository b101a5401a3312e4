/*
 * Takes a request from its path to a route, through the rate limit and the method check, to the
 * handler, and turns what is thrown on the way into an error answer. Apart from the requests, one
 * background thread loads the leaderboards level by level, each with its own database lease. That
 * thread uses the service's members, so the destructor stops and joins it before they go.
 */
#include "backend/api/Service.h"

#include <cstdio>
#include <ctime>

#include "backend/api/Handlers.h"
#include "backend/api/LogThrottle.h"

namespace skarvel::backend::api {

// The table is a function-local static: built once on the first call, even when several threads
// arrive together, and shared by all services.
const Router& Service::router() {
    // Downloads and the health check need no identity and are not rate limited; everything else
    // acts for a device and counts against its bucket.
    static const Router table({
        {kGet, "/healthz", &HandleHealth, false},
        {kGet, "/api/simple/ghosts/{file}", &HandleGhostDownload, false},
        {kGet, "/api/simple/avatars/{file}", &HandleAvatar, false},
        {kPost, "/api/simple/start", &HandleStart, true},
        {kPost, "/api/simple/refresh", &HandleRefresh, true},
        {kPost, "/api/simple/auth", &HandleAuth, true},
        {kPost, "/api/simple/deferred_app_link", &HandleDeferredAppLink, true},
        {kPost, "/api/simple/reset", &HandleReset, true},
        {kPost, "/api/simple/ride", &HandleRide, true},
        {kPost, "/api/simple/ride/{ride}/ghost", &HandleGhostUpload, true},
        {kPost, "/api/simple/leaderboards/{level}/{scope}", &HandleLeaderboard, true},
        {kDelete, "/api/simple/friend/{invite}/reward", &HandleFriendReward, true},
        {kPost, "/api/simple/buy", &HandleBuy, true},
        {kPost, "/api/simple/state", &HandleState, true},
        {kPost, "/api/simple/gift", &HandleGift, true},
        {kPost, "/api/simple/event", &HandleEvent, true},
        {kPost, "/api/simple/register_device", &HandleRegisterDevice, true},
    });
    return table;
}

// The limiters read config_ and not the parameter, which has been moved from by then; this relies
// on config_ being declared before them. The profile setting is per minute, hence the division by
// 60.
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

Service::~Service() {
    // The loader looks at this flag between levels, so the join waits for the level in progress.
    stopping_ = true;
    if (builder_.joinable()) builder_.join();
}

void Service::buildBoards() {
    // builder_ stays joinable after its work is done, so a second call does nothing.
    if (builder_.joinable()) return;
    std::vector<std::string> levels;
    for (const LevelInfo& l : config_.levels) levels.push_back(l.id);
    boards_.expect(levels);
    // The thread outlives this call, so it takes its own copy of the level list.
    builder_ = std::thread([this, levels] {
        // Normal priority on purpose: the store answers boards more slowly until this is done,
        // and a starved loader holding one of the store's locks would stall the request threads.
        for (const auto& level : levels) {
            if (stopping_) return;
            // An exception leaving the thread function would end the process; caught here, it
            // costs one level and the loop goes on.
            try {
                auto c = db_->lease();
                boards_.build(level, [&](const std::string& lvl, int64_t since) { return BoardChanges(*c, lvl, since); });
            } catch (const std::exception& e) {
                // The level stays answered from the store; its board loads on no later request.
                std::fprintf(stderr, "skarvel-server: board of %s not loaded: %s\n", level.c_str(), e.what());
            }
        }
    });
}

// Takes no lock, so call it before other threads are handling requests.
void Service::setVerifier(const std::string& provider, std::unique_ptr<LoginVerifier> v) {
    verifiers_[provider] = std::move(v);
}

Response Service::handle(const Request& req) {
    Exchange x{*this, req, clock_()};
    try {
        // Without a '?' find gives npos and substr keeps the whole target. The view, and the
        // parameters cut from it, point into req.
        std::string_view path = std::string_view(req.target).substr(0, req.target.find('?'));
        PathParams params;
        const Route* route = router().find(path, &params);
        if (!route) {
            // Unknown paths under the base still spend a token, so probing them is limited too.
            if (path.substr(0, kBase.size() + 1) == std::string(kBase) + "/") x.limitRate();
            // This has to throw, since route is null past this block.
            Fail(404, "not found");
        }
        // Comes before the method check, so a wrong method on a limited route spends a token too.
        if (route->rateLimited) x.limitRate();
        if (!route->allows(req.method)) {
            Response r = ErrorAnswer(HttpError{405, "method not allowed"});
            r.headers.emplace_back("Allow", route->allowHeader());
            return r;
        }
        return route->handler(x, params);
    } catch (const HttpError& e) {
        Response r = ErrorAnswer(e);
        if (e.retryAfter > 0) r.headers.emplace_back("Retry-After", std::to_string(static_cast<int64_t>(e.retryAfter)));
        return r;
    } catch (const DbError& e) {
        // The store's own message goes to the log; the client gets a general wording.
        ErrorLog().line(std::string("store error: ") + e.what());
        if (e.kind == DbError::Kind::Retry) return ErrorAnswer(HttpError{503, "storage is busy, try again"});
        if (e.kind == DbError::Kind::Constraint) return ErrorAnswer(HttpError{409, "conflicting request"});
        return ErrorAnswer(HttpError{500, "storage error"});
    } catch (const json::exception& e) {
        // json::exception derives from std::exception, so it must be caught before the handler
        // below, which would answer 500.
        return ErrorAnswer(HttpError{400, "bad JSON value"});
    } catch (const std::exception& e) {
        ErrorLog().line(std::string("internal error: ") + e.what());
        return ErrorAnswer(HttpError{500, "internal error"});
    }
}

}  // namespace skarvel::backend::api
