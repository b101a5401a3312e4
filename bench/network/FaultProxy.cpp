/*
 * Listens on loopback, reads HTTP requests from clients, chooses a fault for each and plays it out
 * between the client and the upstream server. Accept runs on one thread and gives each connection
 * its own thread in Serve, which loops over ReadMessage, Choose, Forward and Record until a fault
 * or a broken socket ends it. Forward opens a fresh upstream connection per call, so cutting the
 * client off leaves the server's side undisturbed. The mutex m_ guards the rules, random
 * generator, records, open sockets and worker list, and shutdown relies on the order stop, wake,
 * join.
 */
#include "bench/network/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <utility>

namespace skarvel::bench {

namespace {

using Clock = std::chrono::steady_clock;

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a write to a closed peer fail with an error, where the default is a SIGPIPE that ends the
// process.
bool SendAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}
bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One HTTP message: its head (start line and headers, with the blank line) and body.
struct Message {
    std::string head, body;
    std::string header(const std::string& name) const {
        // The search runs on a lower-case copy, but the value is cut from the original head and
        // keeps its case; Lower preserves length, so positions agree. The line break in the key
        // ties the name to the start of a line: asking for Length does not find Content-Length.
        std::string lh = Lower(head), key = "\r\n" + Lower(name) + ":";
        auto at = lh.find(key);
        if (at == std::string::npos) return {};
        auto from = at + key.size(), to = head.find("\r\n", from);
        std::string v = head.substr(from, to - from);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        return v;
    }
    std::string all() const { return head + body; }
};

// Reads one message from fd (bytes past it stay in buf). False on a closed or broken connection.
bool ReadMessage(int fd, std::string& buf, Message& m, bool toCloseWithoutLength) {
    // Appends whatever has arrived to buf; a close, an error and a receive time-out all count as
    // the end.
    auto fill = [&] {
        char tmp[65536];
        ssize_t n = recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return false;
        buf.append(tmp, static_cast<size_t>(n));
        return true;
    };
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) return false;
    m.head = buf.substr(0, end + 4);
    buf.erase(0, end + 4);
    std::string cl = m.header("Content-Length");
    if (cl.empty()) {
        // An answer without a length ends where the server closes. A client keeps its side open
        // while it waits, so reading a request this way would block both ends.
        if (toCloseWithoutLength)
            while (fill()) {
            }
        m.body = std::move(buf);
        buf.clear();
        return true;
    }
    size_t length = std::strtoul(cl.c_str(), nullptr, 10);
    while (buf.size() < length)
        if (!fill()) return false;
    m.body = buf.substr(0, length);
    // What is left belongs to the next message on the same connection, which is why the caller
    // keeps buf between calls.
    buf.erase(0, length);
    return true;
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{30, 0};
    // A server silent for 30 seconds makes recv fail, so a worker is not held for ever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The server's answer to `request`, on a connection of its own; empty head when there was none.
Message Forward(int upstream, const Message& request) {
    Message answer;
    int fd = Connect(upstream);
    if (fd < 0) return answer;
    std::string buf;
    // A partial answer is thrown away, because callers test for an empty head to learn that there
    // was none.
    if (!SendAll(fd, request.all()) || !ReadMessage(fd, buf, answer, true)) answer = Message{};
    close(fd);
    return answer;
}

// In "HTTP/1.1 200 OK" the code starts at index 9, after eight characters and a space; more than
// 12 characters means its three digits are there. An empty answer gives 0.
int StatusOf(const Message& m) { return m.head.size() > 12 ? std::atoi(m.head.c_str() + 9) : 0; }

bool Matches(const std::string& pattern, const std::string& line) {
    std::string re;
    for (char c : pattern) {
        if (c == '*') re += "[^/ ]+";
        else if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == ' ' || c == '_' || c == '-') re += c;
        else re += std::string("\\") + c;
    }
    return std::regex_match(line, std::regex(re));
}

}  // namespace

const char* FaultName(FaultKind k) {
    switch (k) {
        case FaultKind::Pass: return "pass";
        case FaultKind::Delay: return "delay";
        case FaultKind::Drop: return "drop";
        case FaultKind::LostAnswer: return "lost-answer";
        case FaultKind::Reset: return "reset";
        case FaultKind::Truncate: return "truncate";
        case FaultKind::Garbage: return "garbage";
        case FaultKind::Error500: return "500";
        case FaultKind::Stall: return "stall";
        case FaultKind::Replay: return "replay";
    }
    return "?";
}

FaultProxy::FaultProxy(int upstreamPort) : upstream_(upstreamPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the system picks a free one; getsockname then tells
    // which. The thread starts last because Accept needs the listening socket.
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 128) != 0)
        throw std::runtime_error("proxy: cannot listen");
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
}

FaultProxy::~FaultProxy() {
    // stop_ must be set before the socket is shut down, or Accept would take the failure for a
    // passing one and try again.
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    // Once the acceptor has ended, workers_ no longer grows and can be walked below without the
    // lock.
    acceptor_.join();
    {
        std::lock_guard<std::mutex> l(m_);
        // Wakes workers blocked in recv on a client. The lock is released before the joins, since
        // each worker needs it to take its socket off the list.
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_) t.join();
}

void FaultProxy::SetRules(std::vector<FaultRule> rules, double randomShare, bool randomStalls, unsigned seed) {
    std::lock_guard<std::mutex> l(m_);
    rules_ = std::move(rules);
    randomShare_ = randomShare;
    randomStalls_ = randomStalls;
    rng_.seed(seed);
}

std::vector<ProxyRecord> FaultProxy::TakeRecords() {
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(records_, {});
}

void FaultProxy::Record(ProxyRecord r) {
    std::lock_guard<std::mutex> l(m_);
    records_.push_back(std::move(r));
}

FaultKind FaultProxy::Choose(const std::string& line, int* delayMs) {
    std::lock_guard<std::mutex> l(m_);
    for (FaultRule& r : rules_) {
        // The first matching rule with requests left wins, so order matters. A count of 2 goes to
        // 1, then 0, and the third request falls through to later rules; a negative count is never
        // used up. The lock keeps two connections from taking the same last turn.
        if (r.count == 0 || !Matches(r.pattern, line)) continue;
        if (r.count > 0) --r.count;
        *delayMs = r.delayMs;
        return r.kind;
    }
    if (randomShare_ > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < randomShare_) {
        int last = static_cast<int>(randomStalls_ ? FaultKind::Replay : FaultKind::Error500);
        // Adding 1 steps over Pass, which is 0, so a request picked for a random fault is not
        // simply let through.
        auto k = static_cast<FaultKind>(1 + rng_() % static_cast<unsigned>(last));
        if (!randomStalls_ && k == FaultKind::Stall) k = FaultKind::Replay;
        *delayMs = 200 + static_cast<int>(rng_() % 1500);
        return k;
    }
    return FaultKind::Pass;
}

void FaultProxy::Accept() {
    while (!stop_) {
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) {
            if (stop_) return;
            continue;
        }
        // The socket is listed before its worker can remove it, as both need this lock. Finished
        // threads stay in workers_ until the destructor joins them.
        std::lock_guard<std::mutex> l(m_);
        open_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void FaultProxy::Serve(int fd) {
    std::string buf;
    bool keep = true;
    while (keep && !stop_) {
        Message req;
        if (!ReadMessage(fd, buf, req, false)) break;
        ProxyRecord rec;
        std::string first = req.head.substr(0, req.head.find("\r\n"));
        rec.method = first.substr(0, first.find(' '));
        // For "GET /a?x=1 HTTP/1.1" this takes the 6 characters from index 4, "/a?x=1", and the
        // next line leaves "/a". Rules and records see no query, while the request itself is
        // forwarded with it.
        rec.path = first.substr(rec.method.size() + 1, first.rfind(' ') - rec.method.size() - 1);
        rec.path = rec.path.substr(0, rec.path.find('?'));
        rec.profile = req.header("KX-Profile-UUID");
        rec.requestId = req.header("KX-Request-UUID");
        rec.body = req.body;
        int delayMs = 0;
        rec.fault = Choose(rec.method + " " + rec.path, &delayMs);

        Message answer;
        auto forward = [&] {
            answer = Forward(upstream_, req);
            ++rec.forwarded;
            rec.status = StatusOf(answer);
        };
        switch (rec.fault) {
            case FaultKind::Pass:
                forward();
                keep = !answer.head.empty() && SendAll(fd, answer.all());
                break;
            case FaultKind::Delay:
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                forward();
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                keep = !answer.head.empty() && SendAll(fd, answer.all());
                break;
            case FaultKind::Drop:
                keep = false;
                break;
            case FaultKind::LostAnswer:
                forward();
                keep = false;
                break;
            case FaultKind::Reset: {
                forward();
                std::string all = answer.all();
                // Half of head and body together: with 120 and 80 bytes, 100 are sent and the cut
                // falls inside the head. The reset itself goes out at the close that ends Serve.
                SendAll(fd, all.data(), all.size() / 2);
                linger lg{1, 0};  // close with a reset, not a clean end
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
                keep = false;
                break;
            }
            case FaultKind::Truncate:
                forward();
                SendAll(fd, answer.head + answer.body.substr(0, answer.body.size() / 2));
                keep = false;
                break;
            case FaultKind::Garbage: {
                forward();
                // The length sent matches the junk, so the framing holds and the connection can be
                // kept; only decoding the body can fail. The seed comes from socket number and
                // size: 7 and 64 give 7 * 31 + 64 = 281.
                std::string junk(std::max<size_t>(answer.body.size(), 64), '\0');
                std::mt19937 g(static_cast<unsigned>(fd) * 31u + static_cast<unsigned>(junk.size()));
                for (char& c : junk) c = static_cast<char>(g() & 0xff);
                keep = SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(junk.size()) + "\r\n\r\n" + junk);
                break;
            }
            case FaultKind::Error500: {
                // The record keeps the status the server really gave, not the 500 the client sees.
                forward();
                std::string body = "{\"error\":\"internal error\"}";
                keep = SendAll(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body);
                break;
            }
            case FaultKind::Stall: {
                forward();
                // The head and some of the body, then nothing: the client must give up by itself.
                SendAll(fd, answer.head + answer.body.substr(0, answer.body.size() / 3));
                ++openStalls_;
                auto t0 = Clock::now();
                for (;;) {
                    pollfd p{fd, POLLIN, 0};
                    // Waking every 100 ms lets the worker notice stop_ and the 300-second limit
                    // while the client stays quiet. Bytes the client still sends are read and
                    // dropped; only its close or an error counts as giving up.
                    int n = poll(&p, 1, 100);
                    if (n > 0) {
                        char tmp[4096];
                        if (recv(fd, tmp, sizeof tmp, 0) <= 0) break;
                    }
                    if (stop_ || Clock::now() - t0 > std::chrono::seconds(300)) break;
                }
                // The destructor's shutdown also ends recv, so a stall cut short by stop_ is not
                // counted as the client giving up and stays at -1.
                if (!stop_ && Clock::now() - t0 <= std::chrono::seconds(300))
                    rec.stallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
                --openStalls_;
                keep = false;
                break;
            }
            case FaultKind::Replay:
                forward();
                forward();
                keep = !answer.head.empty() && SendAll(fd, answer.all());
                break;
        }
        // Stored once the fault has run its course, so a stalled request shows up in TakeRecords
        // only after its stall has ended.
        Record(std::move(rec));
    }
    {
        // The socket leaves the list before it is closed. The other way round, its number could
        // already belong to a new connection, and the destructor or this erase would hit the wrong
        // one.
        std::lock_guard<std::mutex> l(m_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }
    close(fd);
}

}  // namespace skarvel::bench
