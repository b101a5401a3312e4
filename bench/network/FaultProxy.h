#pragma once
// An HTTP/1.1 proxy on loopback that passes requests to one upstream server and breaks the ones
// it is told to: late, dropped, answered and then cut, reset half-way, truncated, garbled, turned
// into a 500, stalled for ever, or sent to the server twice. Each rule takes the next `count`
// requests whose "METHOD PATH" matches its pattern ('*' stands for one path segment).
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace skarvel::bench {

enum class FaultKind {
    Pass,        // forwarded untouched
    Delay,       // forwarded after delayMs, its answer too
    Drop,        // the connection is closed before the server sees the request
    LostAnswer,  // the server applies it, the client gets no answer (closed)
    Reset,       // the server applies it, half the answer arrives, then a reset
    Truncate,    // the server applies it, the headers promise more body than arrives
    Garbage,     // the server applies it, the answer is 200 with random bytes for a body
    Error500,    // the server applies it, the client is told 500
    Stall,       // the server applies it, the answer starts and never completes
    Replay,      // the server gets it twice, the client the second answer
};

const char* FaultName(FaultKind k);

struct FaultRule {
    FaultKind kind = FaultKind::Pass;
    std::string pattern;  // "POST /api/simple/ride", "GET /api/simple/ghosts/*"
    int count = 1;        // how many matching requests it takes; -1: all of them
    int delayMs = 1500;
};

// One request as it went through.
struct ProxyRecord {
    std::string method, path, profile, requestId, body;
    FaultKind fault = FaultKind::Pass;
    int status = 0;               // the server's answer (0: not forwarded or no answer)
    int forwarded = 0;            // times it went to the server
    double stallSeconds = -1;     // Stall: how long until the client gave up (-1: never seen)
};

class FaultProxy {
public:
    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    int port() const { return port_; }

    // Replaces the rules; with `randomShare` above 0 every request no rule takes gets a random
    // fault (Stall excluded unless allowed) with that probability.
    void SetRules(std::vector<FaultRule> rules, double randomShare = 0, bool randomStalls = false, unsigned seed = 1);
    // What went through since the last call, and forgets it.
    std::vector<ProxyRecord> TakeRecords();
    // Stalled answers still held open (the client has not given up on them).
    int openStalls() const { return openStalls_; }

private:
    void Accept();
    void Serve(int fd);
    FaultKind Choose(const std::string& line, int* delayMs);
    void Record(ProxyRecord r);

    int upstream_, listen_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> openStalls_{0};
    std::thread acceptor_;
    std::mutex m_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<FaultRule> rules_;
    double randomShare_ = 0;
    bool randomStalls_ = false;
    std::mt19937 rng_;
    std::vector<ProxyRecord> records_;
};

}  // namespace skarvel::bench
