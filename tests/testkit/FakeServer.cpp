#include "tests/testkit/FakeServer.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/testkit/Ports.h"

namespace skarvel::testkit {

std::string Seen::header(const std::string& name) const {
    for (auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return {};
}

namespace {

// Reads one request from fd into s, keeping what came after it in `in`; false at the end of
// the connection or when the server stops.
bool ReadRequest(int fd, std::string& in, Seen& s, const std::atomic<bool>& stop) {
    char buf[4096];
    size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (stop) return false;
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
    }
    std::string head = in.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    s.method = requestLine.substr(0, sp1);
    s.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    for (size_t pos = lineEnd + 2; pos < head.size();) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon), value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            s.headers.emplace_back(name, value);
            if (strcasecmp(name.c_str(), "content-length") == 0) length = std::stoul(value);
        }
        pos = e + 2;
    }
    in.erase(0, headerEnd + 4);
    while (in.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
    }
    s.body = in.substr(0, length);
    in.erase(0, length);
    return true;
}

std::string Reply(const Answer& a, const std::string& extraHeaders) {
    return "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " + a.contentType +
           "\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n" + extraHeaders + "\r\n" + a.body;
}

}  // namespace

// ---- recording server ---------------------------------------------------------------------

RecordingServer::RecordingServer() {
    listen_ = ListenLoopback(&port_, 64);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) Serve(fd);
        }
    });
}

RecordingServer::~RecordingServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
}

std::string RecordingServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/simple"; }

std::vector<Seen> RecordingServer::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<Seen> RecordingServer::seen(const std::string& suffix) {
    std::vector<Seen> out;
    for (auto& s : seen())
        if (s.target.size() >= suffix.size() && s.target.compare(s.target.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(s);
    return out;
}

void RecordingServer::Serve(int fd) {
    std::string in;
    Seen s;
    if (ReadRequest(fd, in, s, stop_)) {
        Answer a = handler ? handler(s) : Answer{};
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(s);
        }
        std::string out = Reply(a, "Connection: close\r\n");
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

// ---- keep-alive server ---------------------------------------------------------------------

KeepAliveServer::KeepAliveServer() {
    listen_ = ListenLoopback(&port_, 64);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

KeepAliveServer::~KeepAliveServer() {
    stop_ = true;
    thread_.join();
    for (auto& w : workers_) w.join();
    ::close(listen_);
}

std::string KeepAliveServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<Seen> KeepAliveServer::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

void KeepAliveServer::Serve(int fd) {
    std::string in;
    for (int index = 0;; ++index) {
        Seen s;
        if (!ReadRequest(fd, in, s, stop_)) break;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(s);
        }
        if (drop && drop(s, index)) break;
        Answer a = handler ? handler(s) : Answer{};
        std::string out = Reply(a, extraHeaders);
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

}  // namespace skarvel::testkit
