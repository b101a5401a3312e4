// The HTTP front on its own: TLS with a certificate from the settings, and a graceful stop.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <thread>

#include "Support.h"
#include "backend/http/HttpServer.h"

namespace skarvel::backend::test {
namespace {

api::Response Hello(const api::Request& r) {
    api::Response res;
    res.body = "{\"path\":\"" + r.target + "\",\"tls\":" + (r.tls ? "true" : "false") + "}";
    if (r.target == "/slow") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return res;
}

size_t Collect(char* p, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, size * n);
    return size * n;
}

TEST(HttpServer, ServesTlsWithTheConfiguredCertificate) {
    std::string dir = testkit::ScratchPath();
    std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + key + " -out " + cert +
                      " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl is not installed (scripts/setup installs it)";
    http::HttpOptions opt;
    opt.port = 0;
    opt.tlsCert = cert;
    opt.tlsKey = key;
    http::HttpServer server(opt, Hello);
    server.start();

    CURL* curl = curl_easy_init();
    std::string body;
    std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/healthz";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());  // verified against our own certificate
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, "{\"path\":\"/healthz\",\"tls\":true}");
    // Plain HTTP on the TLS port is not served.
    EXPECT_EQ(Http(server.port(), "GET", "/healthz").status, 0);
    server.stop();
    std::filesystem::remove_all(dir);
}

long RssAnonKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8);
    return 0;
}

// A modest peak (a few MiB freed amid the heap, as a busy moment of requests leaves) goes back to
// the system within seconds: the server's memory does not step up after every peak.
TEST(HttpServer, HandsFreedHeapBackAfterAModestPeak) {
    http::HttpOptions opt;
    opt.port = 0;
    opt.threads = 1;
    http::HttpServer server(opt, Hello);
    server.start();
    std::vector<char*> blocks;
    for (int i = 0; i < 4096; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(2048)));
        std::memset(blocks.back(), 1, 2048);
    }
    char* pin = static_cast<char*>(std::malloc(64));  // keeps the heap from shrinking at its top by itself
    std::memset(pin, 1, 64);
    long peak = RssAnonKb();
    for (char* b : blocks) std::free(b);
    bool back = false;
    for (int i = 0; i < 120 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        back = RssAnonKb() < peak - 6144;
    }
    std::free(pin);
    server.stop();
    EXPECT_TRUE(back) << "RSS of the heap stayed at " << RssAnonKb() << " KiB after a peak of " << peak << " KiB";
}

TEST(HttpServer, StopLetsARequestInProgressFinish) {
    http::HttpOptions opt;
    opt.port = 0;
    opt.threads = 2;
    http::HttpServer server(opt, Hello);
    server.start();
    int port = server.port();
    Reply slow;
    std::thread client([&] { slow = Http(port, "GET", "/slow"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = std::chrono::steady_clock::now();
    server.stop(std::chrono::seconds(5));
    client.join();
    EXPECT_EQ(slow.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    // Nothing listens any more.
    EXPECT_THROW(Http(port, "GET", "/healthz"), std::runtime_error);
}

}  // namespace
}  // namespace skarvel::backend::test

namespace skarvel::backend::test {
namespace {

TEST(HttpServer, AnswersExpectContinueAndRefusesOversizedBodiesEarly) {
    http::HttpOptions opt;
    opt.port = 0;
    opt.maxBodyBytes = 1000;
    http::HttpServer server(opt, Hello);
    server.start();
    std::string body(800, 'x');
    std::string head = "POST /up HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: ";
    std::string raw = RawHttp(server.port(), head + "800\r\n\r\n" + body);
    EXPECT_EQ(raw.rfind("HTTP/1.1 100 Continue", 0), 0u) << raw;
    EXPECT_NE(raw.find("HTTP/1.1 200 OK"), std::string::npos);
    std::string big = RawHttp(server.port(), head + "5000\r\n\r\n");
    EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big;
    server.stop();
}

}  // namespace
}  // namespace skarvel::backend::test
