// The HTTP client's own behaviour on the wire, against loopback peers.
#include <chrono>
#include <thread>

#include "ServerTesting.h"
#include "engine/net/HttpRequest.h"

using namespace skarvel;
using namespace skarvel::testing;

namespace {

bool Complete(HttpRequest& r, double seconds = 8.0) {
    r.Send();
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!r.isDone() && std::chrono::steady_clock::now() < until) {
        HttpClient::Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r.isDone();
}

size_t Arrivals(KeepAliveServer& peer, const std::string& target) {
    size_t n = 0;
    for (auto& s : peer.seen())
        if (s.target == target) ++n;
    return n;
}

// A connection that dies after the server read the request: the server may have applied it,
// so only a GET may be sent again.
TEST(TransportTest, OnlyGetsMayBeSentTwiceWhenAConnectionDies) {
    for (const char* method : {"POST", "DELETE"}) {
        SCOPED_TRACE(method);
        KeepAliveServer peer;
        peer.drop = [](const Seen& s, int) { return s.method != "GET"; };
        HttpRequest warm("GET", peer.url("/warm"));
        ASSERT_TRUE(Complete(warm));
        ASSERT_EQ(warm.responseCode(), 200);  // leaves an idle connection to reuse

        HttpRequest report(method, peer.url("/report"));
        report.SetUploadData({'{', '}'}, "application/json");
        ASSERT_TRUE(Complete(report));
        EXPECT_TRUE(report.isNetworkError());  // reported, never repeated
        EXPECT_EQ(Arrivals(peer, "/report"), 1u);
    }

    // A GET still rides on a kept connection.
    KeepAliveServer peer;
    for (int i = 0; i < 3; ++i) {
        HttpRequest get("GET", peer.url("/a"));
        ASSERT_TRUE(Complete(get));
        EXPECT_EQ(get.responseCode(), 200);
    }
    EXPECT_EQ(peer.connections(), 1);
}

}  // namespace
