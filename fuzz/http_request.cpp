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

#include <chrono>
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
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd >= 0, "a socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "the server takes connections");
    size_t sent = 0;
    bool ok = true;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server closed early: it may, after an answer
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buf[8192];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            ok = false;
            break;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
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
