// skarvel-server: the game server behind the client's /api/simple.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "backend/api/Service.h"
#include "backend/http/HttpServer.h"
#include "backend/store/Store.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: skarvel-server [--listen HOST:PORT] [--db sqlite:PATH|postgresql://...]\n"
                 "                      [--data-dir DIR] [--config FILE] [--threads N] [--access-log FILE|-|off]\n");
}

// Idle connections each hold a descriptor: take all the system allows. Returns the soft limit.
rlim_t RaiseFdLimit() {
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
    if (rl.rlim_cur < rl.rlim_max) {
        rlimit want = rl;
        want.rlim_cur = rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &want) == 0) rl = want;
    }
    return rl.rlim_cur;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace skarvel::backend;
    std::string listen = "127.0.0.1:8080", dbUrl, dataDir = ".", configPath, accessLog = "-";
    int threads = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--listen") listen = next();
        else if (a == "--db") dbUrl = next();
        else if (a == "--data-dir") dataDir = next();
        else if (a == "--config") configPath = next();
        else if (a == "--threads") threads = std::atoi(next().c_str());
        else if (a == "--access-log") accessLog = next();
        else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    auto colon = listen.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "--listen wants HOST:PORT\n");
        return 2;
    }
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int port = std::atoi(listen.c_str() + colon + 1);
    if (port < 0 || port > 65535) {
        std::fprintf(stderr, "bad port in --listen\n");
        return 2;
    }

    // SIGTERM and SIGINT are taken by this thread alone (sigwait below); workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        api::Config config = configPath.empty() ? api::ParseConfig(nlohmann::json::object()) : api::LoadConfig(configPath);
        if (config.levels.empty()) std::fprintf(stderr, "warning: no levels configured; every ride will be refused\n");
        if (dbUrl.empty()) dbUrl = "sqlite:" + dataDir + "/skarvel.db";
        int n = threads >= 0 ? threads : config.threads;
        // Handlers wait on the store (SQLite's single writer, PostgreSQL's round trips), so more
        // threads than cores keep the cores busy and let SQLite commit rides in groups.
        if (n <= 0) n = static_cast<int>(std::max(4u, 2 * std::thread::hardware_concurrency()));
        auto db = OpenDatabase(dbUrl, n + 2);
        int version = store::Migrate(*db);
        api::Service service(config, std::move(db), dataDir);

        http::HttpOptions opt;
        opt.host = host;
        opt.port = static_cast<uint16_t>(port);
        opt.threads = n;
        opt.maxBodyBytes = config.maxBodyBytes;
        opt.tlsCert = config.tlsCert;
        opt.tlsKey = config.tlsKey;
        opt.trustProxy = config.trustProxy;
        opt.writeTimeout = std::chrono::milliseconds(static_cast<int64_t>(config.writeTimeout * 1000));
        opt.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
        // Connections stay below the descriptor limit, leaving room for the store, files and
        // the connections being refused.
        rlim_t fds = RaiseFdLimit();
        size_t reserve = static_cast<size_t>(n) + 2 + static_cast<size_t>(std::min<rlim_t>(300, fds / 4));
        size_t room = fds == RLIM_INFINITY ? config.maxConnections
                                           : (fds > reserve + 16 ? static_cast<size_t>(fds) - reserve : 16);
        opt.maxConnections = std::min(config.maxConnections, room);
        if (opt.maxConnections < config.maxConnections)
            std::fprintf(stderr, "warning: %zu connections at most (descriptor limit %llu)\n", opt.maxConnections,
                         static_cast<unsigned long long>(fds));
        std::FILE* log = nullptr;
        if (accessLog == "-") log = stdout;
        else if (accessLog != "off") {
            log = std::fopen(accessLog.c_str(), "a");
            if (!log) throw std::runtime_error("cannot open access log " + accessLog);
        }
        opt.accessLog = log;
        http::HttpServer server(opt, [&service](const api::Request& r) { return service.handle(r); });
        server.start();
        std::printf("skarvel-server listening on %s:%u (%s, schema %d, %d threads%s)\n", host.c_str(), server.port(),
                    dbUrl.rfind("sqlite:", 0) == 0 ? "sqlite" : "postgresql", version, n,
                    config.tlsCert.empty() ? "" : ", TLS");
        std::fflush(stdout);

        int sig = 0;
        sigwait(&signals, &sig);
        std::fprintf(stderr, "skarvel-server: signal %d, shutting down\n", sig);
        server.stop(std::chrono::seconds(10));
        if (log && log != stdout) std::fclose(log);
        std::fprintf(stderr, "skarvel-server: stopped\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarvel-server: %s\n", e.what());
        return 1;
    }
}
