/*
 * Talks to a server under test over blocking loopback sockets and hands the tests ready databases.
 * Http builds a request, RawHttp sends it and reads until the server closes, and ParseReply splits
 * the head of the answer. KeepAlive uses the same parser but finds the end of a reply by its
 * length, and holds surplus bytes for the next request. FreshDatabase opens a SQLite file or asks
 * the one PgCluster of the process for a new database, and migrates either before returning it.
 */
#include "Support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "backend/store/Store.h"
#include "tests/testkit/Ports.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::backend::test {

namespace {

// The caller owns the returned descriptor and must close it. A failed socket() ends in the same
// exception, because connect() on -1 fails too.
int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    // A recv that waits 10 s fails, and the read loops take that as the end of the stream, so a
    // silent server cannot hang a test.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

int Run(const std::string& cmd) { return std::system(cmd.c_str()); }

}  // namespace

namespace {
// `end` is the offset of the blank line after the headers; cutting out the body is left to the
// caller. A header that occurs twice keeps its last value.
Reply ParseReply(const std::string& raw, size_t end) {
    Reply r;
    // "HTTP/1.1 " is 9 characters long, so atoi starts at the code and stops at the space after
    // it: "HTTP/1.1 404 Not Found" gives 404.
    r.status = std::atoi(raw.c_str() + 9);
    size_t pos = raw.find("\r\n") + 2;
    while (pos < end) {
        // The last header line ends exactly at `end`, so this search still finds its line break;
        // pos then becomes end + 2 and the loop stops.
        size_t e = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, e - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string k = line.substr(0, colon);
            // tolower is undefined for negative values, hence the detour through unsigned char.
            for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            r.headers[k] = v;
        }
        pos = e + 2;
    }
    return r;
}
}  // namespace

std::string RawHttp(int port, const std::string& bytes) {
    int fd = Connect(port);
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; a SIGPIPE would kill the whole
        // test process.
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close early on an oversized body
        off += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Only the sending side is shut down at this point, so the server sees the end of the request
    // while its answer can still be read.
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

Reply Http(int port, const std::string& method, const std::string& target, const std::string& body,
           const std::map<std::string, std::string>& headers) {
    // "Connection: close" matters: RawHttp reads until the server closes, and would otherwise sit
    // out the receive timeout.
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nConnection: close\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    // A POST without a body still announces "Content-Length: 0".
    if (!body.empty() || method == "POST")
        req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    std::string raw = RawHttp(port, req);
    auto end = raw.find("\r\n\r\n");
    // Searching backwards from position 0 is a prefix test. An answer that is cut short or is not
    // HTTP/1.1 comes back as a Reply with status 0.
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return {};
    Reply r = ParseReply(raw, end);
    // Everything after the four bytes of the blank line counts as body, whatever Content-Length
    // says.
    r.body = raw.substr(end + 4);
    return r;
}

int OpenIdle(int port) { return Connect(port); }


KeepAlive::KeepAlive(int port) : fd_(Connect(port)) {}
KeepAlive::~KeepAlive() { ::close(fd_); }

// A failed send, a closed connection or a timeout gives a Reply with status 0.
Reply KeepAlive::request(const std::string& method, const std::string& target, const std::string& body,
                         const std::map<std::string, std::string>& headers) {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t off = 0; off < req.size();) {
        ssize_t n = ::send(fd_, req.data() + off, req.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return {};
        off += static_cast<size_t>(n);
    }
    char tmp[16384];
    for (;;) {
        auto end = buf_.find("\r\n\r\n");
        if (end != std::string::npos) {
            Reply r = ParseReply(buf_, end);
            size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
            // The answer to a HEAD may state the length of a body it does not carry; waiting for
            // those bytes would end in the timeout.
            if (method == "HEAD") length = 0;
            // With the blank line at offset 100 and a length of 20, the reply is complete at 124
            // bytes.
            while (buf_.size() < end + 4 + length) {
                ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
                if (n <= 0) return {};
                buf_.append(tmp, static_cast<size_t>(n));
            }
            r.body = buf_.substr(end + 4, length);
            // Removes this reply only; bytes already received after it begin the next one.
            buf_.erase(0, end + 4 + length);
            return r;
        }
        ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        if (n <= 0) return {};
        buf_.append(tmp, static_cast<size_t>(n));
    }
}

// The shell returns a non-zero status when openssl is missing, which becomes false. -nodes leaves
// the key without a passphrase, and the subjectAltName is there because clients look for an IP
// address in it.
bool MakeCertificate(const std::string& dir) {
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + dir + "/key.pem -out " + dir +
                      "/cert.pem -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

namespace {
constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";
}

// The first call does the work and the statics keep the result. Because the cluster is held in a
// static, its destructor stops the server at normal process exit.
PgCluster* PgCluster::Get(std::string* why) {
    static std::unique_ptr<PgCluster> cluster;
    static std::string failure;
    static bool tried = false;
    if (tried) {
        if (!cluster && why) *why = failure;
        return cluster.get();
    }
    tried = true;
    if (!std::filesystem::exists(std::string(kPgBin) + "/initdb")) {
        failure = "PostgreSQL 15 is not installed (scripts/setup installs postgresql-15)";
        if (why) *why = failure;
        return nullptr;
    }
    auto c = std::make_unique<PgCluster>();
    c->dir_ = testkit::UntrackedScratchPath();  // removed by the cluster itself, after it has stopped
    // initdb refuses to run as root: the cluster then belongs to the postgres user.
    c->runAsPostgres_ = geteuid() == 0;
    std::string as = c->runAsPostgres_ ? "runuser -u postgres -- " : "";
    if (c->runAsPostgres_) {
        if (!getpwnam("postgres")) throw std::runtime_error("running as root but there is no postgres user");
        // The directory was created by root, but initdb writes to it as postgres.
        Run("chown postgres '" + c->dir_ + "'");
    }
    std::string bin = kPgBin;
    // The server writes its own log, so the file must be created by the cluster's user.
    std::string log = c->dir_ + "/server.log";
    // Trust authentication is what lets the URLs from newDatabase work without a password.
    // Skipping the sync saves time on data that is thrown away anyway.
    if (Run(as + bin + "/initdb -D '" + c->dir_ + "/data' -U postgres -A trust -E UTF8 --no-sync >/dev/null 2>&1") !=
        0)
        throw std::runtime_error("initdb failed in " + c->dir_);
    // Another process may take the port between FreePort and the server binding it, so each
    // attempt picks a new one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        c->port_ = testkit::FreePort();
        std::string opts = "-c listen_addresses=127.0.0.1 -p " + std::to_string(c->port_) + " -k " + c->dir_ +
                           " -c max_connections=200";
        // -w waits until the server accepts connections, so status 0 means newDatabase can connect
        // right away.
        if (Run(as + bin + "/pg_ctl -D '" + c->dir_ + "/data' -l '" + log + "' -w -o \"" + opts + "\" start >/dev/null 2>&1") ==
            0) {
            // A watchdog stops the cluster should this process die without running its destructors.
            Run("(while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do sleep 1; done; " + as + bin +
                "/pg_ctl -D '" + c->dir_ + "/data' -m immediate -w stop; rm -rf '" + c->dir_ +
                "') >/dev/null 2>&1 </dev/null &");
            cluster = std::move(c);
            return cluster.get();
        }
    }
    throw std::runtime_error("pg_ctl start failed, see " + log);
}

std::string PgCluster::newDatabase() {
    // Process 4321 gets t4321_0, then t4321_1. The leading letter is needed because an unquoted
    // SQL name cannot start with a digit.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(next_++);
    std::string base = "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/";
    // CREATE DATABASE has to be sent from a connection to an existing database, and initdb always
    // makes "postgres".
    auto admin = OpenPostgres(base + "postgres", 1);
    auto c = admin->lease();
    c->exec("CREATE DATABASE " + name);  // name is made here, never from input
    return base + name;
}

// The server must be down before its directory goes. An immediate stop skips the orderly shutdown,
// which is fine for data deleted next.
PgCluster::~PgCluster() {
    std::string as = runAsPostgres_ ? "runuser -u postgres -- " : "";
    Run(as + std::string(kPgBin) + "/pg_ctl -D '" + dir_ + "/data' -m immediate -w stop >/dev/null 2>&1");
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

// Every kind other than "sqlite" means PostgreSQL. Null comes back only when there is no cluster;
// `why` is left alone for SQLite.
std::unique_ptr<Database> FreshDatabase(const std::string& kind, std::string* why) {
    std::unique_ptr<Database> db;
    if (kind == "sqlite") {
        db = OpenSqlite(testkit::ScratchPath() + "/test.db", 8);
    } else {
        PgCluster* pg = PgCluster::Get(why);
        if (!pg) return nullptr;
        db = OpenPostgres(pg->newDatabase(), 8);
    }
    store::Migrate(*db);
    return db;
}

}  // namespace skarvel::backend::test
