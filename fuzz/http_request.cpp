// The server's HTTP front on any bytes a client may send: the bytes go to a real server (one
// worker, the API behind it) on a loopback port, the sending side is closed, and the server
// must answer or close within its time-outs, never fail inside. Inputs that start like a
// request get a valid request line put in front less often than not, so that the fuzzer also
// reaches the headers and bodies behind it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <string>

#include "backend/http/HttpServer.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ServerFixture.h"

using namespace skarvel;
using namespace skarvel::backend;

namespace {
struct Front {
    fuzz::ServerFixture api;
    http::HttpServer server;
    Front()
        : server(
              [] {
                  http::HttpOptions o;
                  o.port = 0;
                  o.threads = 1;
                  o.maxBodyBytes = 64 * 1024;
                  o.idleTimeout = std::chrono::seconds(2);
                  o.writeTimeout = std::chrono::milliseconds(2000);
                  o.trustProxy = true;
                  return o;
              }(),
              [this](const api::Request& r) {
                  api::Response a = api.service().handle(r);
                  FUZZ_CHECK(a.status != 500, "no request makes the API fail inside");
                  return a;
              }) {
        server.start();
    }
};

// Sends everything, closes the sending side, reads until the server closes; false when the
// server neither answered nor closed in time.
bool Exchange(uint16_t port, const std::string& bytes, std::string& answer) {
    // Millions of connections from one address would run out of local ports (each one the
    // server closes waits out TIME_WAIT), so they come from all over 127/8; a port shortage
    // from other programs on the machine is waited out rather than blamed on the server.
    static uint32_t next = 0;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(fd >= 0, "a socket");
        int one = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (1u + (next++ % 0xfffffdu)));
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
        int err = errno;
        ::close(fd);
        if (err == EINTR) continue;  // libFuzzer's timer signal; a fresh connection instead
        if ((err == EADDRNOTAVAIL || err == EADDRINUSE || err == EAGAIN) && attempt < 200) {
            ::usleep(50000);
            continue;
        }
        std::fprintf(stderr, "connect: %s\n", std::strerror(err));
        FUZZ_CHECK(false, "the server takes connections");
    }
    size_t sent = 0;
    bool ok = true;
    // libFuzzer's timer signal interrupts the calls below now and then: they are retried.
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server closed early: it may, after an answer
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buf[8192];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        int ready = left > 0 ? ::poll(&p, 1, left) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            std::fprintf(stderr, "no answer or close in 10 s; %zu bytes of answer so far: %.200s\n", answer.size(),
                         answer.c_str());
            ok = false;
            break;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, size_t(n));
    }
    ::close(fd);
    return ok;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Front* front = new Front();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && (uint8_t(bytes[0]) & 3) == 0) {
        // The rest as headers and body of a plain request to one of the routes.
        static const char* kLines[] = {"POST /api/simple/start HTTP/1.1\r\n", "POST /api/simple/ride HTTP/1.1\r\n",
                                       "GET /api/simple/ghosts/x.ghost HTTP/1.1\r\n", "GET /healthz HTTP/1.0\r\n"};
        bytes = kLines[(uint8_t(bytes[0]) >> 2) % 4] + bytes.substr(1);
    }
    std::string answer;
    FUZZ_CHECK(Exchange(front->server.port(), bytes, answer), "the server answers or closes in time");
    if (!answer.empty()) FUZZ_CHECK(answer.rfind("HTTP/1.", 0) == 0, "what comes back is an HTTP answer");
    FUZZ_CHECK(answer.find("HTTP/1.1 500") == std::string::npos && answer.find("HTTP/1.0 500") == std::string::npos,
               "no request makes the server fail inside");
    return 0;
}
