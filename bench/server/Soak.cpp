// A bounded soak of skarvel-server (scripts/soak): players ride, read boards, upload ghosts and
// claim friend rewards; then the server is killed with SIGKILL in the middle of writes and
// restarted, and (on PostgreSQL) the database is stopped under load and started again.
// Afterwards every ride that was answered 200 must be in the store, SQLite must pass its
// integrity check, no answer may be a 5xx except 503 while the store is down, and the server's
// memory must stay flat after the warm-up.
//
//   soak-server [--quick] [--players N] [--rides N] [--kills N] [--warmup PASSES] [sqlite] [postgresql]
#include <atomic>
#include <cinttypes>
#include <map>
#include <mutex>
#include <random>
#include <unordered_set>

#include "bench/server/Harness.h"

namespace {

using namespace skarvel::bench;
using Clock = std::chrono::steady_clock;

constexpr int kLevels = 10;
constexpr int kLevelLength = 5000;
constexpr int kCountries = 20;
constexpr int kWorkers = 16;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string Config() {
    std::string cfg = R"({"limits": {"profilesPerMinute": 0, "maxConnectionsPerAddress": 0, "ratePerSecond": 0}, "levels": [)";
    for (int i = 0; i < kLevels; ++i)
        cfg += (i ? "," : "") + std::string("{\"id\": \"lv") + std::to_string(i) + "\", \"world\": \"w\", \"length\": " +
               std::to_string(kLevelLength) + "}";
    return cfg + "]}";
}

// A ghost the server takes: its header (version 2, the vehicle, the origin), then a few samples.
std::string Ghost() {
    std::string g("GHO\x02\x03" "car", 8);
    g.append(12, '\0');
    for (int i = 0; i < 50; ++i) g += std::string("\x7f\x10\x00\x00", 4);
    return g;
}

struct Options {
    int players = 1000, rides = 10, kills = 3, outages = 1;
    int warmup = 1;  // passes over every level per player before the measured rides (2 in the long soak)
};

// What one store's soak saw.
struct Tally {
    std::atomic<int64_t> ok{0}, fivexx{0}, unanswered{0}, refused{0};
    std::atomic<int64_t> downAnswers503{0}, downNoAnswer{0};
    std::mutex m;
    std::vector<std::string> answeredRides;  // ride UUIDs answered 200
    std::vector<std::string> notes;          // the first few unexpected answers
    void note(const std::string& s) {
        std::lock_guard<std::mutex> l(m);
        if (notes.size() < 12) notes.push_back(s);
    }
};

// The server under soak, restartable; workers read the current port and whether the store is
// down (a request that starts or ends in a down window is not held against the server).
class Soak {
public:
    Soak(std::string store, std::string dir, std::string url, PgCluster* pg)
        : store_(std::move(store)), dir_(std::move(dir)), url_(std::move(url)), pg_(pg) {}

    void startServer() {
        // SKARVEL_SOAK_SERVER names another server program (an older build, or a wrapper that runs
        // it under a heap profiler).
        const char* exe = std::getenv("SKARVEL_SOAK_SERVER");
        server_ = std::make_unique<ServerProcess>(exe && *exe ? exe : SKARVEL_SERVER_EXE, dir_, url_, Config(), "8");
        port_ = server_->port;
    }
    pid_t pid() const { return server_ ? server_->pid : -1; }
    int killServer() { return server_->stop(SIGKILL); }
    void stopServer() { server_.reset(); }

    void down(bool d) {
        ++epoch_;
        down_ = d;
    }

    // One worker's requests, over a keep-alive connection that is opened again when it breaks.
    class Worker {
    public:
        Worker(Soak& s, int id) : s_(s), id_(id) {}
        // `expected`: a refusal that is a correct answer here.
        Client::Answer call(const std::string& method, const std::string& path, int player, const std::string& body,
                            const char* type = "application/json", int expected = 200) {
            int64_t epoch = s_.epoch_.load();
            bool down = s_.down_.load();
            Client::Answer a;
            if (!client_ || port_ != s_.port_.load()) {
                client_.reset();
                port_ = s_.port_.load();
                try {
                    client_ = std::make_unique<Client>(port_);
                } catch (const std::exception&) {
                }
            }
            auto t0 = Clock::now();
            if (client_) a = client_->call(method, path, ProfileUuid(player), DeviceUuid(player), body, type);
            double seconds = Since(t0);
            if (a.status < 0 || a.status == 503) client_.reset();
            bool inWindow = down || s_.down_.load() || epoch != s_.epoch_.load();
            Tally& t = s_.tally;
            if (a.status == 200 || a.status == expected) {
                ++t.ok;
            } else if (inWindow && a.status == 503) {
                ++t.downAnswers503;
            } else if (inWindow && a.status < 0 && seconds < 9.5) {
                ++t.downNoAnswer;  // refused or cut while the server or its store was away
            } else if (a.status >= 500) {
                ++t.fivexx;
                t.note(method + " " + path + " -> " + std::to_string(a.status) + " " + a.body.substr(0, 120) +
                       (inWindow ? " (store down)" : ""));
            } else if (a.status < 0) {
                ++t.unanswered;
                t.note(method + " " + path + " -> no answer after " + std::to_string(seconds) + " s" +
                       (inWindow ? " (store down)" : ""));
            } else {
                ++t.refused;
                t.note(method + " " + path + " -> " + std::to_string(a.status) + " " + a.body.substr(0, 120));
            }
            if (a.status < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return a;
        }

        // A ride of `player`; its ghost when the server asks for it.
        void ride(int player, std::mt19937& rng, int level = -1) {
            if (level < 0) level = static_cast<int>(rng() % kLevels);
            int distance = static_cast<int>(rng() % kLevelLength);
            double time = 40.0 + static_cast<double>(rng() % 2000) / 10.0;
            char uuid[48], body[512];
            std::snprintf(uuid, sizeof uuid, "0000000a-%04x-4000-8000-%012" PRId64, id_, ++seq_);
            std::snprintf(body, sizeof body,
                          "{\"uuid\":\"%s\",\"world\":\"w\",\"level\":\"lv%d\",\"vehicle\":\"car\","
                          "\"upgrades\":[1,2,3,1],\"reason\":\"crash\",\"progress\":%.3f,\"completed\":false,"
                          "\"distance\":%d,\"time\":%.1f,\"coins\":12,\"timestamp\":%lld,\"leaderboardScope\":\"global\"}",
                          uuid, level, distance / double(kLevelLength), distance, time,
                          static_cast<long long>(::time(nullptr)));
            Client::Answer a = call("POST", "/ride", player, body);
            if (a.status != 200) return;
            {
                std::lock_guard<std::mutex> l(s_.tally.m);
                s_.tally.answeredRides.push_back(uuid);
            }
            if (a.body.find("\"upload\":true") != std::string::npos)
                // 409: a later ride of the player, answered meanwhile, is the best now.
                call("POST", std::string("/ride/") + uuid + "/ghost", player, Ghost(), "application/binary", 409);
        }

    private:
        Soak& s_;
        int id_;
        int port_ = 0;
        int64_t seq_ = 0;
        std::unique_ptr<Client> client_;
    };

    Tally tally;
    const std::string& store() const { return store_; }
    const std::string& url() const { return url_; }
    PgCluster* pg() const { return pg_; }

private:
    std::string store_, dir_, url_;
    PgCluster* pg_;
    std::unique_ptr<ServerProcess> server_;
    std::atomic<int> port_{0};
    std::atomic<bool> down_{false};
    std::atomic<int64_t> epoch_{0};
};

const char* kScopes[] = {"global", "country", "friends"};

std::string Invite(int player, int players) { return "I" + std::to_string((player + 1) % players); }

// Friends first. Then the warm-up: every player rides every level a few times, with the same
// board reads, ghost uploads and claims as later, so that the in-memory boards hold a best for
// each (player, level), the size they keep, every connection has prepared its statements and
// SQLite's page caches (up to their cache_size, per connection) have filled. Then `rides` rides
// per player on random levels with a board read after each, the friend reward claimed after the
// last.
// The server's heap (anonymous RSS; the memory-mapped database is the kernel's page cache and
// grows with the data) is taken at rest (load paused, so that nothing is in flight) after the
// warm-up, then after every tenth of the rides, the last at the end.
void PlayersPhase(Soak& soak, const Options& o, double& rssWarm, double& rssEnd) {
    const int64_t warmTasks = int64_t(o.players) * kLevels * o.warmup, friendTasks = o.players,
                  rideTasks = int64_t(o.players) * o.rides;
    std::vector<std::unique_ptr<Soak::Worker>> workers;
    std::vector<std::mt19937> rngs;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::make_unique<Soak::Worker>(soak, w));
        rngs.emplace_back(static_cast<unsigned>(w) * 7919u + 1);
    }
    std::string trace;  // heap/file-backed RSS at each rest
    auto run = [&](int64_t from, int64_t to, int restSeconds) {
        std::atomic<int64_t> next{from};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkers; ++w)
            threads.emplace_back([&, w] {
                Soak::Worker& worker = *workers[w];
                std::mt19937& rng = rngs[w];
                for (int64_t t; (t = next++) < to;) {
                    if (t < friendTasks) {
                        int p = static_cast<int>(t);
                        worker.call("POST", "/refresh", p,
                                    "{\"url\":\"https://skarvel.test/i/" + Invite(p, o.players) + "\"}");
                        continue;
                    }
                    // The warm-up drives every level in turn, the measured rides random ones; both
                    // read a board after each ride and claim the friend reward after the last.
                    int64_t r = t - friendTasks;
                    bool warm = r < warmTasks;
                    if (!warm) r -= warmTasks;
                    int p = static_cast<int>(r % o.players);
                    int64_t round = r / o.players;
                    worker.ride(p, rng, warm ? static_cast<int>(round % kLevels) : -1);
                    worker.call("POST", "/leaderboards/lv" + std::to_string(rng() % kLevels) + "/" + kScopes[rng() % 3],
                                p, "{}");
                    if (round == (warm ? int64_t(kLevels) * o.warmup : o.rides) - 1)
                        worker.call("DELETE", "/friend/" + Invite(p, o.players) + "/reward", p, "");
                }
            });
        for (auto& t : threads) t.join();
        std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
        // A diagnostic: SKARVEL_SOAK_TRIM=1 has the server hand its free heap back (through gdb)
        // before each reading, which tells freed memory the allocator keeps from memory in use.
        if (const char* trim = std::getenv("SKARVEL_SOAK_TRIM"); trim && *trim == '1')
            std::system(("gdb -p " + std::to_string(soak.pid()) +
                         " -batch -ex 'call (int)malloc_trim(0)' >/dev/null 2>&1").c_str());
        char b[64];
        std::snprintf(b, sizeof b, " %.1f/%.1f", RssKb(soak.pid(), "RssAnon") / 1024.0, RssKb(soak.pid(), "RssFile") / 1024.0);
        trace += b;
        return RssKb(soak.pid(), "RssAnon") / 1024.0;
    };
    const int64_t measured = friendTasks + warmTasks;
    // The two readings that make the figure rest long enough for the server's own housekeeping
    // (it hands freed heap back every 5 s); the ones between only trace the way.
    rssWarm = run(0, measured, 6);
    for (int tenth = 1; tenth <= 10; ++tenth)
        rssEnd = run(measured + rideTasks * (tenth - 1) / 10, measured + rideTasks * tenth / 10, tenth == 10 ? 6 : 1);
    std::printf("%s: server RSS at rest, heap/mapped files (MB), after the warm-up, then after each tenth of the rides:%s\n",
                soak.store().c_str(), trace.c_str());
}

// Writers riding as fast as they can until told to stop.
struct Writers {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    Writers(Soak& soak, int count, int players, int idBase, bool boards) {
        for (int w = 0; w < count; ++w)
            threads.emplace_back([&soak, this, w, players, idBase, boards] {
                Soak::Worker worker(soak, idBase + w);
                std::mt19937 rng(static_cast<unsigned>(idBase + w) * 104729u + 7);
                while (!stop) {
                    int p = static_cast<int>(rng() % static_cast<unsigned>(players));
                    if (boards && w % 2) {
                        worker.call("POST", "/leaderboards/lv" + std::to_string(rng() % kLevels) + "/global", p, "{}");
                    } else {
                        worker.ride(p, rng);
                    }
                }
            });
    }
    ~Writers() {
        stop = true;
        for (auto& t : threads) t.join();
    }
};

std::string IntegrityCheck(const std::string& url) {
    auto db = OpenDatabase(url, 1);
    return db->lease()->exec("PRAGMA integrity_check").text(0, 0);
}

struct StoreFigures {
    int64_t lost = 0, fivexx = 0, unanswered = 0, refused = 0;
    double rssGrowth = 0;
    bool integrityOk = true;
};

StoreFigures RunStore(const std::string& store, PgCluster* pg, const Options& o) {
    std::string dir = TempDir("skarvel-soak");
    std::string url = store == "sqlite" ? "sqlite:" + dir + "/soak.db" : pg->database("soak");
    {
        auto db = OpenDatabase(url, 1);
        store::Migrate(*db);
        SeedPlayers(*db, o.players, kCountries);
    }
    Soak soak(store, dir, url, pg);
    soak.startServer();
    StoreFigures f;

    auto t0 = Clock::now();
    double rssWarm = 0, rssEnd = 0;
    PlayersPhase(soak, o, rssWarm, rssEnd);
    f.rssGrowth = rssWarm > 0 ? rssEnd / rssWarm : 0;
    std::printf("%s: %d players x %d levels x %d (warm-up), then x %d rides with boards, ghosts and claims: %" PRId64
                " answered 200 in %.1f s; "
                "server heap RSS %.1f MB after warm-up, %.1f MB at the end\n",
                store.c_str(), o.players, kLevels, o.warmup, o.rides, soak.tally.ok.load(), Since(t0), rssWarm, rssEnd);
    if (store == "sqlite") {
        // Read beside the running server: a fault found here came before any kill.
        std::string integrity = IntegrityCheck(url);
        std::printf("%s: integrity_check before the kills: %s\n", store.c_str(), integrity.c_str());
        if (integrity != "ok") f.integrityOk = false;
    }
    std::fflush(stdout);

    // kill -9 while rides are being written, then a restart on the same store.
    std::mt19937 rng(42);
    for (int k = 0; k < o.kills; ++k) {
        Writers writers(soak, 8, o.players, 100 + 10 * k, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + rng() % 1200));
        soak.down(true);
        int status = soak.killServer();
        if (store == "sqlite") {
            std::string integrity = IntegrityCheck(url);
            if (integrity != "ok") {
                f.integrityOk = false;
                std::string copy = dir + "/after-kill-" + std::to_string(k + 1);
                std::filesystem::create_directories(copy);
                for (const char* ext : {"", "-wal", "-shm"})
                    if (std::filesystem::exists(dir + "/soak.db" + ext))
                        std::filesystem::copy_file(dir + "/soak.db" + ext, copy + "/soak.db" + ext);
                std::printf("%s: integrity_check after kill %d: %s\n", store.c_str(), k + 1, integrity.c_str());
            }
        }
        soak.startServer();
        soak.down(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("%s: kill -9 %d (%s) and restart; %" PRId64 " requests refused or cut meanwhile\n", store.c_str(), k + 1,
                    WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? "killed" : "already gone",
                    soak.tally.downNoAnswer.load());
    }

    // The database stopped under load and started again; the server stays up throughout.
    for (int k = 0; pg && k < o.outages; ++k) {
        Writers writers(soak, 8, o.players, 300 + 10 * k, true);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int64_t before503 = soak.tally.downAnswers503, before5xx = soak.tally.fivexx;
        soak.down(true);
        pg->stop();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        int64_t during503 = soak.tally.downAnswers503 - before503;
        pg->resume();
        auto resumed = Clock::now();
        // Recovered: a plain request answers 200 again, with no restart of the server.
        double recovered = -1;
        {
            Soak::Worker probe(soak, 999);
            for (int i = 0; i < 400 && recovered < 0; ++i) {
                if (probe.call("POST", "/leaderboards/lv0/global", 0, "{}").status == 200) recovered = Since(resumed);
                else std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        soak.down(false);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("%s: database stopped for 3 s under load: %" PRId64 " answers 503 while down, %" PRId64
                    " other 5xx; answering again %.2f s after it came back\n",
                    store.c_str(), during503, soak.tally.fivexx - before5xx, recovered);
        if (during503 == 0) {
            soak.tally.note("no 503 while the database was down");
            ++soak.tally.fivexx;
        }
        if (recovered < 0) {
            soak.tally.note("no recovery within 10 s after the database came back");
            ++soak.tally.fivexx;
        }
    }

    // Every ride answered 200 is in the store.
    soak.stopServer();
    std::unordered_set<std::string> stored;
    {
        auto db = OpenDatabase(url, 1);
        Rows rows = db->lease()->exec("SELECT uuid FROM rides");
        for (size_t i = 0; i < rows.size(); ++i) stored.insert(rows.text(i, 0));
    }
    for (const auto& u : soak.tally.answeredRides)
        if (!stored.count(u)) ++f.lost;
    if (store == "sqlite") {
        std::string integrity = IntegrityCheck(url);
        if (integrity != "ok") f.integrityOk = false;
        std::printf("%s: integrity_check at the end: %s\n", store.c_str(), integrity.c_str());
    }
    f.fivexx = soak.tally.fivexx;
    f.unanswered = soak.tally.unanswered;
    f.refused = soak.tally.refused;
    std::printf("%s: %zu rides answered 200, %zu stored, %" PRId64 " lost; %" PRId64 " 5xx, %" PRId64
                " unanswered, %" PRId64 " refused (4xx); RSS growth %.3f\n",
                store.c_str(), soak.tally.answeredRides.size(), stored.size(), f.lost, f.fivexx, f.unanswered, f.refused,
                f.rssGrowth);
    for (const auto& n : soak.tally.notes) std::printf("  %s: %s\n", store.c_str(), n.c_str());
    std::fflush(stdout);
    if (f.lost == 0 && f.fivexx == 0 && f.unanswered == 0 && f.refused == 0 && f.integrityOk)
        std::filesystem::remove_all(dir);
    else
        std::printf("  %s: kept %s for a look\n", store.c_str(), dir.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    Options o;
    bool quick = false;
    std::vector<std::string> stores;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto number = [&](int& into, int least = 1) {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a number");
            into = std::max(least, std::atoi(argv[++i]));
        };
        try {
            if (a == "--quick") quick = true;
            else if (a == "--players") number(o.players);
            else if (a == "--rides") number(o.rides);
            else if (a == "--kills") number(o.kills, 0);
            else if (a == "--warmup") number(o.warmup, 0);
            else if (a == "sqlite" || a == "postgresql") stores.push_back(a);
            else throw std::runtime_error("unknown argument " + a);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "soak-server: %s\n", e.what());
            return 2;
        }
    }
    if (!quick) {  // the long soak: a longer warm-up, five times the rides, more kills and outages
        o.warmup = std::max(o.warmup, 2);
        o.rides = std::max(o.rides, 50);
        o.kills = std::max(o.kills, 10);
        o.outages = 3;
    }
    if (stores.empty()) stores = {"sqlite", "postgresql"};
    PgCluster pg;
    StoreFigures total;
    bool ok = true;
    for (const auto& s : stores) {
        try {
            if (s == "postgresql" && !pg.start()) {
                std::printf("postgresql: cluster did not start (scripts/setup installs PostgreSQL)\n");
                ok = false;
                continue;
            }
            StoreFigures f = RunStore(s, s == "postgresql" ? &pg : nullptr, o);
            total.lost += f.lost;
            total.fivexx += f.fivexx;
            total.unanswered += f.unanswered;
            total.refused += f.refused;
            total.rssGrowth = std::max(total.rssGrowth, f.rssGrowth);
            total.integrityOk = total.integrityOk && f.integrityOk;
        } catch (const std::exception& e) {
            std::printf("%s: failed: %s\n", s.c_str(), e.what());
            ok = false;
        }
    }
    std::printf("figure reliability.soak_lost_rides %" PRId64 " rides\n", total.lost);
    std::printf("figure reliability.soak_5xx %" PRId64 " answers\n", total.fivexx);
    std::printf("figure reliability.soak_rss_growth %.3f x\n", total.rssGrowth);
    std::printf("figure reliability.soak_unanswered %" PRId64 " requests\n", total.unanswered);
    std::printf("figure reliability.soak_refused %" PRId64 " answers\n", total.refused);
    std::printf("figure reliability.soak_integrity_failures %d stores\n", total.integrityOk ? 0 : 1);
    ok = ok && total.lost == 0 && total.fivexx == 0 && total.rssGrowth > 0 && total.rssGrowth <= 1.1 &&
         total.unanswered == 0 && total.refused == 0 && total.integrityOk;
    return ok ? 0 : 1;
}
