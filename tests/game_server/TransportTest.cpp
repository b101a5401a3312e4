// The HTTP client's own behaviour on the wire, against loopback peers.
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ServerTesting.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "game/server/ServerTransport.h"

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

std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(uLong(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The limit counts the bytes after decoding: a small compressed answer that inflates beyond it
// fails like a long plain one, and keeps nothing.
TEST(TransportTest, AnswersBeyondTheLimitFailAfterDecoding) {
    constexpr uint64_t limit = 64 * 1024;
    struct Case {
        bool gzip;
        size_t size;
        bool ok;
    };
    for (Case c : {Case{false, limit, true}, Case{false, limit + 1, false}, Case{true, limit, true},
                   Case{true, limit + 1, false}, Case{true, 8 * limit * 16, false}}) {
        SCOPED_TRACE(std::to_string(c.gzip) + " " + std::to_string(c.size));
        KeepAliveServer peer;
        std::string plain(c.size, 'a');
        if (c.gzip) peer.extraHeaders = "Content-Encoding: gzip\r\n";
        peer.handler = [&](const Seen&) { return Answer{200, c.gzip ? Gzip(plain) : plain, "application/octet-stream"}; };
        HttpRequest r("GET", peer.url("/big"));
        r.SetMaxBytes(limit);
        ASSERT_TRUE(Complete(r));
        EXPECT_EQ(!r.isNetworkError(), c.ok) << r.error();
        EXPECT_EQ(r.text().size(), c.ok ? c.size : 0u);
    }
}

// A picture file that fits its download limit may still claim an enormous size once decoded.
TEST(TransportTest, PicturesLargerThanTheDecodeLimitAreRefused) {
    auto encode = [](int w, int h) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        img.width = png_uint_32(w);
        img.height = png_uint_32(h);
        img.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h), 0);
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr));
        out.resize(size);
        return out;
    };
    auto fits = encode(4096, 16);
    auto decoded = DecodeImage(fits.data(), fits.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba.size(), 4096u * 16u * 4u);
    auto huge = encode(4097, 4096);
    EXPECT_LT(huge.size(), 4u * 1024 * 1024);  // within the picture download limit
    EXPECT_FALSE(DecodeImage(huge.data(), huge.size()));
}

}  // namespace

// A peer that takes the request and then never answers: every kind of request the client makes
// ends as a network error at the "net.timeoutSeconds" limit instead of waiting for ever.
TEST(TransportTest, RequestsToAPeerThatNeverAnswersEndAtTheTimeLimit) {
    Settings::Override("net.timeoutSeconds", "1");
    std::atomic<bool> release{false};
    {
        RecordingServer peer;
        peer.handler = [&](const Seen&) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return Answer{};
        };
        ServerTransport transport(peer.base());
        HttpRequest api = transport.Request("POST", "/ride", ServerTransport::Json::object());
        HttpRequest picture = ServerTransport::PictureRequest(peer.base() + "/avatars/a.png");
        for (HttpRequest* r : {&api, &picture}) {
            SCOPED_TRACE(r->url());
            ASSERT_TRUE(Complete(*r, 10.0));
            EXPECT_TRUE(r->isNetworkError());
        }
        release = true;
    }
    Settings::ClearOverrides();
}
