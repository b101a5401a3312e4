// clang-format off
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp needs std::exchange under C++20
// clang-format on
#include "backend/http/HttpServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace skarvel::backend::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

struct HttpServer::Impl {
    HttpOptions opt;
    Handler handler;
    asio::io_context ioc;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{ioc};
    std::unique_ptr<asio::ssl::context> ssl;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    uint16_t boundPort = 0;

    // Live connections, so that stop() can close the idle ones.
    struct Conn {
        std::function<void()> cancel;  // posts the cancel to the connection's strand
        bool busy = false;
    };
    std::mutex connLock;
    std::condition_variable connGone;
    std::set<Conn*> conns;
    std::mutex logLock;
    std::mutex stopLock;
    bool started = false, stopped = false;
    std::condition_variable stoppedCv;

    void log(const std::string& remote, const std::string& method, const std::string& target, int status,
             size_t bytes, double ms) {
        if (!opt.accessLog) return;
        // The path only: no query, headers or bodies, so no identifiers or tokens end up in the log.
        std::string path = target.substr(0, target.find('?'));
        char when[32];
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
        std::lock_guard g(logLock);
        std::fprintf(opt.accessLog, "%s %s \"%s %s\" %d %zu %.2fms\n", when, remote.c_str(), method.c_str(),
                     path.c_str(), status, bytes, ms);
        std::fflush(opt.accessLog);
    }

    static std::string Clean(std::string_view s) {
        std::string out;
        for (char c : s.substr(0, 512)) out += (c >= 0x21 && c < 0x7f && c != '"') ? c : '_';
        return out;
    }

    api::Response call(const bhttp::request<bhttp::string_body>& msg, const std::string& remote, bool tls) {
        api::Request r;
        r.method = std::string(msg.method_string());
        r.target = std::string(msg.target());
        for (const auto& f : msg) {
            std::string name(f.name_string());
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[name] = std::string(f.value());
        }
        r.body = msg.body();
        r.remote = remote;
        r.tls = tls;
        if (opt.trustProxy) {
            if (const std::string* xff = r.header("x-forwarded-for")) {
                std::string first = xff->substr(0, xff->find(','));
                while (!first.empty() && first.front() == ' ') first.erase(0, 1);
                if (!first.empty()) r.remote = Clean(first);
            }
        }
        try {
            return handler(r);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "handler error: %s\n", e.what());
            api::Response res;
            res.status = 500;
            res.body = "{\"error\":\"internal error\"}";
            return res;
        }
    }

    static bhttp::response<bhttp::string_body> Make(const api::Response& a, unsigned version, bool keepAlive) {
        bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(a.status), version};
        res.set(bhttp::field::server, "skarvel-server");
        res.set(bhttp::field::content_type, a.contentType);
        for (const auto& [k, v] : a.headers) res.set(k, v);
        res.body() = a.body;
        res.keep_alive(keepAlive);
        res.prepare_payload();
        return res;
    }

    static api::Response Plain(int status, const char* error) {
        api::Response a;
        a.status = status;
        a.body = std::string("{\"error\":\"") + error + "\"}";
        return a;
    }

    template <class Stream>
    asio::awaitable<void> serve(Stream& stream, beast::tcp_stream& lowest, Conn& conn, std::string remote, bool tls) {
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request_parser<bhttp::string_body> parser;
            parser.body_limit(opt.maxBodyBytes);
            parser.header_limit(16 * 1024);
            lowest.expires_after(opt.idleTimeout);
            beast::error_code ec;
            co_await bhttp::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            if (!ec && !parser.is_done()) {
                // A client that asks before sending a body is told at once whether it may.
                auto expect = parser.get()[bhttp::field::expect];
                if (beast::iequals(expect, "100-continue")) {
                    auto length = parser.content_length();
                    if (length && *length > opt.maxBodyBytes) {
                        ec = bhttp::error::body_limit;
                    } else {
                        bhttp::response<bhttp::empty_body> go{bhttp::status::continue_, parser.get().version()};
                        co_await bhttp::async_write(stream, go, asio::redirect_error(asio::use_awaitable, ec));
                    }
                }
                if (!ec) co_await bhttp::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            }
            if (ec) {
                // Tell the client what was wrong with its request, then close.
                int status = 0;
                if (ec == bhttp::error::body_limit) status = 413;
                else if (ec == bhttp::error::header_limit) status = 431;
                else if (ec.category() == beast::error_code(bhttp::error::end_of_stream).category() && ec != bhttp::error::end_of_stream &&
                         ec != bhttp::error::partial_message)
                    status = 400;
                if (status) {
                    auto res = Make(Plain(status, status == 413 ? "body too large" : "bad request"), 11, false);
                    beast::error_code wec;
                    lowest.expires_after(std::chrono::seconds(5));
                    co_await bhttp::async_write(stream, res, asio::redirect_error(asio::use_awaitable, wec));
                    log(remote, "-", "-", status, res.body().size(), 0);
                }
                break;
            }
            auto started = std::chrono::steady_clock::now();
            {
                std::lock_guard g(connLock);
                conn.busy = true;
            }
            auto& msg = parser.get();
            api::Response a = call(msg, remote, tls);
            bool keep = msg.keep_alive() && !stopping;
            auto res = Make(a, msg.version(), keep);
            lowest.expires_after(std::chrono::seconds(30));
            co_await bhttp::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
            {
                std::lock_guard g(connLock);
                conn.busy = false;
            }
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log(remote, std::string(msg.method_string()), Clean(std::string_view(msg.target().data(), msg.target().size())), a.status, res.body().size(), ms);
            if (ec || !keep) break;
        }
    }

    template <class Stream>
    asio::awaitable<void> session(std::shared_ptr<Stream> stream, std::string remote) {
        auto& lowest = beast::get_lowest_layer(*stream);
        beast::error_code ec;
        Conn conn;
        std::weak_ptr<Stream> weak = stream;
        conn.cancel = [weak, ex = lowest.get_executor()] {
            asio::post(ex, [weak] {
                if (auto s = weak.lock()) beast::get_lowest_layer(*s).cancel();
            });
        };
        {
            std::lock_guard g(connLock);
            conns.insert(&conn);
        }
        try {
            if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
                co_await serve(*stream, lowest, conn, remote, false);
                lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
            } else {
                lowest.expires_after(std::chrono::seconds(15));
                co_await stream->async_handshake(asio::ssl::stream_base::server,
                                                 asio::redirect_error(asio::use_awaitable, ec));
                if (!ec) {
                    co_await serve(*stream, lowest, conn, remote, true);
                    lowest.expires_after(std::chrono::seconds(5));
                    co_await stream->async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
                }
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "connection error: %s\n", e.what());
        }
        {
            std::lock_guard g(connLock);
            conns.erase(&conn);
        }
        connGone.notify_all();
    }

    asio::awaitable<void> accept() {
        for (;;) {
            beast::error_code ec;
            // Each connection on its own strand: stop() may close it from another thread safely.
            tcp::socket socket(asio::make_strand(ioc));
            co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (stopping || ec == asio::error::operation_aborted) co_return;
                // E.g. out of file descriptors: keep serving the others, and retry a little later
                // rather than spinning on the failing accept.
                asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                continue;
            }
            auto ex = socket.get_executor();
            beast::error_code ignored;
            auto ep = socket.remote_endpoint(ignored);
            std::string remote = ignored ? "?" : ep.address().to_string();
            socket.set_option(tcp::no_delay(true), ignored);
            if (ssl) {
                auto st = std::make_shared<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), *ssl);
                asio::co_spawn(ex, session(std::move(st), std::move(remote)), asio::detached);
            } else {
                auto st = std::make_shared<beast::tcp_stream>(std::move(socket));
                asio::co_spawn(ex, session(std::move(st), std::move(remote)), asio::detached);
            }
        }
    }
};

HttpServer::HttpServer(HttpOptions options, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->opt = std::move(options);
    impl_->handler = std::move(handler);
}

HttpServer::~HttpServer() {
    stop(std::chrono::milliseconds(0));
}

void HttpServer::start() {
    Impl& s = *impl_;
    if (!s.opt.tlsCert.empty()) {
        s.ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        s.ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
        s.ssl->use_certificate_chain_file(s.opt.tlsCert);
        s.ssl->use_private_key_file(s.opt.tlsKey, asio::ssl::context::pem);
    }
    tcp::endpoint ep(asio::ip::make_address(s.opt.host), s.opt.port);
    s.acceptor.open(ep.protocol());
    s.acceptor.set_option(asio::socket_base::reuse_address(true));
    s.acceptor.bind(ep);
    s.acceptor.listen(asio::socket_base::max_listen_connections);
    s.boundPort = s.acceptor.local_endpoint().port();
    s.work.emplace(s.ioc.get_executor());
    asio::co_spawn(s.acceptor.get_executor(), s.accept(), asio::detached);
    int n = std::max(1, s.opt.threads);
    for (int i = 0; i < n; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    std::lock_guard g(s.stopLock);
    s.started = true;
}

uint16_t HttpServer::port() const { return impl_->boundPort; }

void HttpServer::stop(std::chrono::milliseconds grace) {
    Impl& s = *impl_;
    {
        std::lock_guard g(s.stopLock);
        if (s.stopped || !s.started) return;
    }
    s.stopping = true;
    asio::post(s.acceptor.get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    auto deadline = std::chrono::steady_clock::now() + grace;
    std::unique_lock lk(s.connLock);
    for (;;) {
        // Idle connections are closed now; busy ones finish their request and close themselves.
        bool expired = std::chrono::steady_clock::now() >= deadline;
        for (Impl::Conn* c : s.conns)
            if (!c->busy || expired) c->cancel();
        if (s.conns.empty() || expired) break;
        s.connGone.wait_for(lk, std::chrono::milliseconds(50));
    }
    lk.unlock();
    s.work.reset();
    // Give cancelled sessions a moment to unwind before the loop is stopped under them.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        {
            std::lock_guard g(s.connLock);
            if (s.conns.empty()) break;
        }
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.ioc.stop();
    for (auto& t : s.threads) t.join();
    s.threads.clear();
    {
        std::lock_guard g(s.stopLock);
        s.stopped = true;
    }
    s.stoppedCv.notify_all();
}

void HttpServer::wait() {
    Impl& s = *impl_;
    std::unique_lock lk(s.stopLock);
    s.stoppedCv.wait(lk, [&] { return s.stopped || !s.started; });
}

}  // namespace skarvel::backend::http
