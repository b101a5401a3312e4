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
#include <malloc.h>
#include <sys/ioctl.h>

#include <condition_variable>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/api/LogThrottle.h"

namespace skarvel::backend::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Request line and header fields are limited separately, so a long address is told 414 and a
// pile of headers 431.
constexpr size_t kMaxTarget = 16 * 1024;
constexpr size_t kMaxFields = 16 * 1024;

// TLS 1.2 offers forward-secret AEAD suites only; TLS 1.3 suites are all AEAD already.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Answers are sent from a view of the body: the API's own string, or a download buffer shared
// with the other answers in flight, so a slow reader holds no copy of its own.
using Answer = bhttp::response<bhttp::span_body<const char>>;

}  // namespace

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

    // Live connections, so that stop() can close the idle ones and the caps can shed them.
    struct Conn;
    using IdleList = std::list<Conn*>;
    struct Address {
        size_t count = 0;  // counted connections from this address
        IdleList idle;     // its idle ones, oldest first
    };
    struct Conn {
        std::function<void()> cancel;  // posts the cancel to the connection's strand
        std::string address;
        bool busy = false;
        bool counted = false;  // admitted and not shed: counts against the caps
        bool idleListed = false;
        bool served = false;  // has had an answer: a keep-alive client that may send again soon
        std::chrono::steady_clock::time_point idleSince;
        int fd = -1;
        IdleList::iterator idleAt, addrIdleAt;
    };
    std::mutex connLock;
    std::condition_variable connGone;
    std::set<Conn*> conns;
    IdleList idle;  // every idle counted connection, oldest first
    std::unordered_map<std::string, Address> addresses;
    size_t counted = 0;
    size_t rejecting = 0;  // connections being told 503
    asio::steady_timer housekeeping{ioc};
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

    // ---- connection accounting (under connLock) ----

    void listIdle(Conn& c) {
        if (c.idleListed || !c.counted) return;
        c.idleSince = std::chrono::steady_clock::now();
        c.idleAt = idle.insert(idle.end(), &c);
        auto& a = addresses[c.address];
        c.addrIdleAt = a.idle.insert(a.idle.end(), &c);
        c.idleListed = true;
    }
    void unlistIdle(Conn& c) {
        if (!c.idleListed) return;
        idle.erase(c.idleAt);
        addresses[c.address].idle.erase(c.addrIdleAt);
        c.idleListed = false;
    }
    void uncount(Conn& c) {
        unlistIdle(c);
        if (!c.counted) return;
        c.counted = false;
        --counted;
        auto it = addresses.find(c.address);
        if (it != addresses.end() && --it->second.count == 0) addresses.erase(it);
    }
    void shed(Conn& c) {
        uncount(c);
        c.cancel();
    }
    // The connection idle the longest that can give way: one that has never sent a request, or
    // a keep-alive one quiet for a second. One whose next request is already waiting unread is
    // not idle, only not reached yet. Looks at a few only.
    static Conn* Victim(IdleList& list) {
        auto now = std::chrono::steady_clock::now();
        int looked = 0;
        for (Conn* c : list) {
            int pending = 0;
            bool quiet = !c->served || now - c->idleSince >= std::chrono::seconds(1);
            if (quiet && (ioctl(c->fd, FIONREAD, &pending) != 0 || pending == 0)) return c;
            if (++looked == 16) break;
        }
        return nullptr;
    }
    // Makes room for a new connection from `c.address`: false when the caps are reached and no
    // idle connection can give way.
    bool admit(Conn& c) {
        size_t perAddress = opt.trustProxy ? 0 : opt.maxConnectionsPerAddress;
        if (perAddress) {
            auto it = addresses.find(c.address);
            if (it != addresses.end() && it->second.count >= perAddress) {
                Conn* v = Victim(it->second.idle);
                if (!v) return false;
                shed(*v);
            }
        }
        if (counted >= std::max<size_t>(1, opt.maxConnections)) {
            Conn* v = Victim(idle);
            if (!v) return false;
            shed(*v);
        }
        c.counted = true;
        ++counted;
        ++addresses[c.address].count;
        listIdle(c);
        return true;
    }
    void setBusy(Conn& c, bool busy) {
        std::lock_guard g(connLock);
        if (c.busy && !busy) c.served = true;
        c.busy = busy;
        if (busy) unlistIdle(c);
        else listIdle(c);
    }

    // Once a second: error-log summaries; every 5 s, freed heap handed back after a peak (many
    // slow downloads, a flood of connections, or just a busy moment) instead of staying with the
    // process: the allocator keeps what is freed amid its heaps, so without this the RSS steps up
    // after each new peak of requests in flight and stays there.
    void tick(int n) {
        api::ErrorLog().tick();
        if (opt.trimMemory && n % 5 == 0) {
            struct mallinfo2 mi = mallinfo2();
            if (mi.fordblks > 1024u * 1024) malloc_trim(0);
        }
        housekeeping.expires_after(std::chrono::seconds(1));
        housekeeping.async_wait([this, n](const beast::error_code& ec) {
            if (!ec && !stopping) tick(n + 1);
        });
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
            api::ErrorLog().line(std::string("handler error: ") + e.what());
            api::Response res;
            res.status = 500;
            res.body = "{\"error\":\"internal error\"}";
            return res;
        }
    }

    // `a` must outlive the answer: its body is not copied.
    static Answer Make(const api::Response& a, unsigned version, bool keepAlive, bool head = false) {
        Answer res{static_cast<bhttp::status>(a.status), version};
        res.set(bhttp::field::server, "skarvel-server");
        res.set(bhttp::field::content_type, a.contentType);
        for (const auto& [k, v] : a.headers) res.set(k, v);
        const std::string& body = a.sharedBody ? *a.sharedBody : a.body;
        res.body() = {body.data(), body.size()};
        res.keep_alive(keepAlive);
        res.prepare_payload();
        if (head) res.body() = {};  // Content-Length still tells the size of the GET answer
        return res;
    }

    // Writes in pieces, so the time-out is for a write that makes no progress rather than for
    // the whole answer.
    template <class Stream>
    asio::awaitable<void> send(Stream& stream, beast::tcp_stream& lowest, Answer& res, beast::error_code& ec) {
        bhttp::serializer<false, Answer::body_type, Answer::fields_type> sr{res};
        while (!sr.is_done()) {
            lowest.expires_after(opt.writeTimeout);
            co_await bhttp::async_write_some(stream, sr, asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return;
        }
    }

    // The first line of what was read: tells a long address from too many headers.
    static bool LongTarget(const beast::flat_buffer& buffer) {
        std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
        size_t eol = data.find("\r\n");
        if (eol == std::string_view::npos) eol = data.size();
        return eol > kMaxTarget;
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
            parser.header_limit(static_cast<uint32_t>(kMaxTarget + kMaxFields + 64));
            lowest.expires_after(opt.idleTimeout);
            beast::error_code ec;
            co_await bhttp::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
            int tooLong = 0;
            if (ec == bhttp::error::header_limit) {
                // The parser may have taken the request line already; else it is still in the buffer.
                auto target = parser.get().target();
                tooLong = (target.empty() ? LongTarget(buffer) : target.size() > kMaxTarget) ? 414 : 431;
            } else if (!ec) {
                size_t fields = 0;
                for (const auto& f : parser.get()) fields += f.name_string().size() + f.value().size() + 4;
                if (parser.get().target().size() > kMaxTarget) tooLong = 414;
                else if (fields > kMaxFields) tooLong = 431;
            }
            if (tooLong) ec = bhttp::error::header_limit;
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
                else if (ec == bhttp::error::header_limit) status = tooLong ? tooLong : 431;
                else if (ec.category() == beast::error_code(bhttp::error::end_of_stream).category() && ec != bhttp::error::end_of_stream &&
                         ec != bhttp::error::partial_message)
                    status = 400;
                if (status) {
                    const char* what = status == 413   ? "body too large"
                                       : status == 414 ? "address too long"
                                       : status == 431 ? "headers too large"
                                                       : "bad request";
                    api::Response plain = Plain(status, what);
                    auto res = Make(plain, 11, false);
                    beast::error_code wec;
                    setBusy(conn, true);
                    co_await send(stream, lowest, res, wec);
                    log(remote, "-", "-", status, plain.body.size(), 0);
                }
                break;
            }
            auto started = std::chrono::steady_clock::now();
            setBusy(conn, true);
            auto& msg = parser.get();
            api::Response a = call(msg, remote, tls);
            bool keep = msg.keep_alive() && !stopping;
            bool head = msg.method() == bhttp::verb::head;
            auto res = Make(a, msg.version(), keep, head);
            size_t bytes = head ? 0 : (a.sharedBody ? a.sharedBody->size() : a.body.size());
            co_await send(stream, lowest, res, ec);
            setBusy(conn, false);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            log(remote, std::string(msg.method_string()), Clean(std::string_view(msg.target().data(), msg.target().size())), a.status, bytes, ms);
            if (ec || !keep) break;
        }
    }

    // Over the caps with nothing idle to close: a plain-HTTP client is told 503 at once, in the
    // accept itself rather than behind the requests in progress; a TLS one (whose handshake would
    // cost more) is closed. What the client sent is read and dropped before closing, so that the
    // answer is not lost to a reset.
    asio::awaitable<void> refuse(std::shared_ptr<beast::tcp_stream> stream) {
        beast::error_code ec;
        char sink[4096];
        stream->expires_after(std::chrono::seconds(1));
        for (;;) {
            co_await stream->async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
        }
        std::lock_guard g(connLock);
        --rejecting;
    }

    template <class Stream>
    asio::awaitable<void> session(std::shared_ptr<Stream> stream, std::unique_ptr<Conn> owned) {
        auto& lowest = beast::get_lowest_layer(*stream);
        beast::error_code ec;
        Conn& conn = *owned;
        std::string remote = conn.address;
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
            api::ErrorLog().line(std::string("connection error: ") + e.what());
        }
        {
            std::lock_guard g(connLock);
            uncount(conn);
            conns.erase(&conn);
        }
        connGone.notify_all();
    }

    // Admits a new connection (or refuses it) and starts its session.
    template <class Stream>
    void admitAndServe(std::shared_ptr<Stream> stream, std::string remote, int fd) {
        auto& lowest = beast::get_lowest_layer(*stream);
        auto conn = std::make_unique<Conn>();
        conn->address = std::move(remote);
        conn->fd = fd;
        std::weak_ptr<Stream> weak = stream;
        conn->cancel = [weak, ex = lowest.get_executor()] {
            asio::post(ex, [weak] {
                if (auto s = weak.lock()) beast::get_lowest_layer(*s).cancel();
            });
        };
        bool admitted, refusing = false;
        {
            std::lock_guard g(connLock);
            admitted = admit(*conn);
            if (admitted) conns.insert(conn.get());
            else if (rejecting < 256) refusing = ++rejecting;
        }
        auto ex = lowest.get_executor();
        if (admitted) {
            asio::co_spawn(ex, session(std::move(stream), std::move(conn)), asio::detached);
            return;
        }
        if (!refusing) return;  // closed here
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            static const std::string busy = [] {
                std::string body = "{\"error\":\"server busy, try again\"}";
                return "HTTP/1.1 503 Service Unavailable\r\nServer: skarvel-server\r\nContent-Type: application/json\r\n"
                       "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
            }();
            beast::error_code ec;
            // A fresh socket's send buffer takes these few bytes at once.
            asio::write(lowest.socket(), asio::buffer(busy), ec);
            lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
            asio::co_spawn(ex, refuse(std::move(stream)), asio::detached);
        } else {
            std::lock_guard g(connLock);
            --rejecting;
        }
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
            launch(std::move(socket));
            // Take the rest of the backlog now: one accept per turn of a busy loop would keep
            // newcomers waiting behind every request in progress.
            for (int more = 0; more < 256; ++more) {
                tcp::socket next(asio::make_strand(ioc));
                acceptor.accept(next, ec);
                if (ec) break;
                launch(std::move(next));
            }
        }
    }

    void launch(tcp::socket socket) {
        beast::error_code ignored;
        auto ep = socket.remote_endpoint(ignored);
        std::string remote = ignored ? "?" : ep.address().to_string();
        socket.set_option(tcp::no_delay(true), ignored);
        int fd = socket.native_handle();
        if (ssl)
            admitAndServe(std::make_shared<beast::ssl_stream<beast::tcp_stream>>(std::move(socket), *ssl),
                          std::move(remote), fd);
        else
            admitAndServe(std::make_shared<beast::tcp_stream>(std::move(socket)), std::move(remote), fd);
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
        if (SSL_CTX_set_cipher_list(s.ssl->native_handle(), kTls12Ciphers) != 1)
            throw std::runtime_error("TLS: no usable cipher suites");
        SSL_CTX_set_options(s.ssl->native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
        s.ssl->use_certificate_chain_file(s.opt.tlsCert);
        s.ssl->use_private_key_file(s.opt.tlsKey, asio::ssl::context::pem);
    }
    tcp::endpoint ep(asio::ip::make_address(s.opt.host), s.opt.port);
    s.acceptor.open(ep.protocol());
    s.acceptor.set_option(asio::socket_base::reuse_address(true));
    s.acceptor.bind(ep);
    s.acceptor.listen(asio::socket_base::max_listen_connections);
    s.acceptor.non_blocking(true);  // the backlog is drained with plain accepts after each async one
    s.boundPort = s.acceptor.local_endpoint().port();
    s.work.emplace(s.ioc.get_executor());
    asio::co_spawn(s.acceptor.get_executor(), s.accept(), asio::detached);
    s.tick(1);
    int n = std::max(1, s.opt.threads);
    for (int i = 0; i < n; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    std::lock_guard g(s.stopLock);
    s.started = true;
}

uint16_t HttpServer::port() const { return impl_->boundPort; }

size_t HttpServer::connections() const {
    std::lock_guard g(impl_->connLock);
    return impl_->counted;
}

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
