/*
 * Carries HTTP requests over libcurl's multi interface without blocking the caller. Send hands the
 * request's shared state to a single client object, which sets up an easy handle and keeps the
 * state in a map while the transfer runs. Each poll drives the transfers, during which the
 * callbacks fill that same state, then takes out the finished ones and completes them. A request
 * that could not start waits in a separate list and is completed by the next poll. Method,
 * headers, upload and time-out are read when the request is sent, so they must be set before Send.
 */
#include "engine/net/HttpRequest.h"
#include "engine/net/Registration.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/CurlLibrary.h"


namespace skarvel {

// Shared by the copies of an HttpRequest and, while the request runs, by the client. libcurl gets
// raw pointers into it, so it must neither move nor die before Finish has cleaned up the easy
// handle.
struct HttpRequest::State {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Separate from upload being empty: an upload of zero bytes is still sent as a body of length
    // 0.
    bool hasUpload = false;
    std::vector<uint8_t> upload;
    std::string contentType;
    Download download = Download::Buffer;
    long timeoutMs = 0;
    uint64_t maxBytes = 0;
    // Set by OnBody so that Finish can tell the size limit from other write errors.
    bool tooLarge = false;

    bool sent = false;
    bool done = false;
    bool networkError = false;
    std::string error;
    long code = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::string body;
    uint64_t received = 0;
    std::shared_ptr<const Image> image;
    AsyncOperation op;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

namespace {

using StatePtr = std::shared_ptr<HttpRequest::State>;

const std::string& Empty() {
    static const std::string e;
    return e;
}

// libcurl's write callback, run inside multi_perform; returning anything but n ends the transfer.
// With maxBytes 1000 and 900 received, a chunk of 200 makes 1100 and is refused whole, leaving
// received at 900. A body of exactly 1000 bytes passes.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    size_t n = size * count;
    // libcurl hands over decoded bytes: the limit holds however well the answer compressed.
    if (s->maxBytes && s->received + n > s->maxBytes) {
        s->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    s->received += n;
    if (s->download != HttpRequest::Download::None) {
        // Grow geometrically: appending in small steps to a large body copies it over and over.
        if (s->body.capacity() < s->body.size() + n) s->body.reserve(std::max(s->body.size() + n, s->body.capacity() * 2));
        s->body.append(data, n);
    }
    return n;
}

// libcurl calls this once per header line, status line included. The data has no terminating zero,
// so the length must come from size * count.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        s->responseHeaders.clear();  // a new status line: an interim answer came before
        return n;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon. It must still be reported as consumed, or
    // libcurl would fail the transfer.
    if (colon == std::string::npos) return n;
    std::string name = line.substr(0, colon);
    // Split at the first colon only, since values may hold more: "X-Time: 10:30" becomes "x-time"
    // and "10:30".
    std::string value = line.substr(colon + 1);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto trim = [](std::string& v) {
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.pop_back();
        size_t i = 0;
        while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
        v.erase(0, i);
    };
    // Takes off the line break at the end as well as the space after the colon.
    trim(value);
    // A repeated name gets an entry of its own each time; responseHeader returns the first.
    s->responseHeaders.emplace_back(std::move(name), std::move(value));
    return n;
}

// Owns the multi handle and the requests not yet finished: those with an easy handle in inFlight_,
// those that could not get one in failed_.
class Client final : public EngineSystem {
public:
    static Client& Get() {
        static Client c;
        return c;
    }

    void Add(const StatePtr& s) {
        // A program that never added the net system still gets its answers (the client then
        // takes its turn after every system already there).
        if (!registered_) {
            Engine::AddSystem(this);
            registered_ = true;
        }
        std::string why;
        if (!curl_) curl_ = net::Curl(&why);
        if (curl_ && !multi_) multi_ = curl_->multi_init();
        CURL* e = multi_ ? curl_->easy_init() : nullptr;
        if (!e) {
            // Answered at the next poll, as a refused connection would be.
            if (!unsupportedLogged_) Log::Error("http: " + (why.empty() ? "libcurl cannot start a request" : why));
            unsupportedLogged_ = true;
            s->networkError = true;
            s->error = why.empty() ? "libcurl cannot start a request" : why;
            // done stays false until Poll, so the caller gets an operation that is still pending
            // and can abort it in between.
            failed_.push_back(s);
            return;
        }
        // A set easy handle marks the request as started; Remove decides by it which container to
        // look in.
        s->easy = e;
        curl_->easy_setopt(e, CURLOPT_URL, s->url.c_str());
        curl_->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_->easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorBuffer);
        // Answers and downloads come from addresses the server hands out: only web URLs, and
        // no redirects, which would carry the identity headers to another host.
        curl_->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_->easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
        // A raw pointer: the reference held in inFlight_ is what keeps the state alive for the
        // callbacks.
        curl_->easy_setopt(e, CURLOPT_WRITEDATA, s.get());
        curl_->easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_->easy_setopt(e, CURLOPT_HEADERDATA, s.get());
        if (s->timeoutMs > 0) curl_->easy_setopt(e, CURLOPT_TIMEOUT_MS, s->timeoutMs);
        // libcurl sends a request again, unasked, when a reused connection dies before the
        // answer; the server may well have applied it already. Only a GET may go out twice, so
        // everything else gets a connection of its own, which is never retried.
        if (s->method != "GET") curl_->easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);

        // The comparison is case-sensitive: "get" would go out as a custom method on a fresh
        // connection.
        if (s->method == "GET") {
            curl_->easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (s->method == "HEAD") {
            curl_->easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            curl_->easy_setopt(e, CURLOPT_CUSTOMREQUEST, s->method.c_str());
        }
        if (s->hasUpload) {
            curl_->easy_setopt(e, CURLOPT_POST, 1L);
            // With the length given, libcurl doesn't look for a terminating zero, so binary data
            // goes out whole. It keeps only the pointer to the bytes, so upload must stay
            // unchanged until Finish.
            curl_->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s->upload.size()));
            curl_->easy_setopt(e, CURLOPT_POSTFIELDS, s->upload.empty() ? "" : (const char*)s->upload.data());
            // CURLOPT_POST sets the method to POST as well. For a PUT this puts the right name
            // back while the body is still sent the POST way.
            if (s->method != "POST") curl_->easy_setopt(e, CURLOPT_CUSTOMREQUEST, s->method.c_str());
        }
        bool typeSet = false;
        for (auto& [name, value] : s->headers) {
            std::string lname = name;
            std::transform(lname.begin(), lname.end(), lname.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            // A content type set as a header wins over the one given with the upload, in whatever
            // case its name was written.
            if (lname == "content-type") typeSet = true;
            s->headerList = curl_->slist_append(s->headerList, (name + ": " + value).c_str());
        }
        if (s->hasUpload && !typeSet && !s->contentType.empty())
            s->headerList = curl_->slist_append(s->headerList, ("Content-Type: " + s->contentType).c_str());
        // curl would otherwise wait for "100 Continue" before larger bodies.
        s->headerList = curl_->slist_append(s->headerList, "Expect:");
        curl_->easy_setopt(e, CURLOPT_HTTPHEADER, s->headerList);

        // The state is stored before libcurl learns of the handle. Data moves only later, in
        // Poll's multi_perform.
        inFlight_[e] = s;
        curl_->multi_add_handle(multi_, e);
    }

    void Remove(const StatePtr& s, bool aborted) {
        if (!s->easy) {
            // Never started (no libcurl): it ends as aborted now rather than as failed later.
            auto it = std::find(failed_.begin(), failed_.end(), s);
            // Poll empties failed_ before completing its requests, so an abort from one of those
            // completions finds nothing here and Poll still completes the request.
            if (it == failed_.end()) return;
            failed_.erase(it);
            s->error = "Request aborted";
            s->done = true;
            s->op.Complete();
            return;
        }
        curl_->multi_remove_handle(multi_, s->easy);
        // Drops the map's reference, so s must be the caller's own pointer and not the one inside
        // the map.
        inFlight_.erase(s->easy);
        Finish(s, aborted ? CURLE_ABORTED_BY_CALLBACK : CURLE_OK, aborted);
    }

    void Poll() {
        if (!failed_.empty()) {
            // Moved out first because a completion may send a request that fails too; that one
            // lands in failed_ and waits for the next poll.
            auto failed = std::move(failed_);
            failed_.clear();
            for (auto& s : failed) {
                s->done = true;
                s->op.Complete();
            }
        }
        if (!multi_ || inFlight_.empty()) return;
        int running = 0;
        curl_->multi_perform(multi_, &running);
        int left = 0;
        std::vector<std::pair<StatePtr, CURLcode>> finished;
        while (CURLMsg* m = curl_->multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            auto it = inFlight_.find(m->easy_handle);
            if (it == inFlight_.end()) continue;
            // The result is copied before the handle is removed, because libcurl's message does
            // not survive multi_remove_handle. The copied pointer also keeps the state alive once
            // the map entry is gone.
            finished.emplace_back(it->second, m->data.result);
            curl_->multi_remove_handle(multi_, m->easy_handle);
            inFlight_.erase(it);
        }
        // Completions run game code, which may start new requests: only after the scan.
        for (auto& [s, result] : finished) Finish(s, result, false);
    }

    int pending() const { return int(inFlight_.size() + failed_.size()); }

    void PollEvents() override { Poll(); }
    void OnReset() override {
        // Works on copies, as Remove erases from both containers. A request that some completion
        // has aborted meanwhile has no easy handle left, so Remove passes over it.
        auto all = inFlight_;
        for (auto& [e, s] : all) Remove(s, true);
        auto failed = failed_;
        for (auto& s : failed) Remove(s, true);
    }

private:
    // Tests the causes in order: an abort first, then the size limit, because a refused chunk also
    // arrives here as a libcurl error. Any HTTP status counts as success, so a 404 leaves
    // networkError false and code at 404.
    void Finish(const StatePtr& s, CURLcode result, bool aborted) {
        if (aborted) {
            s->networkError = true;
            s->error = "Request aborted";
        } else if (s->tooLarge) {
            s->networkError = true;
            s->error = "The answer is larger than " + std::to_string(s->maxBytes) + " bytes";
            // Swapping gives the memory back; clear() would keep the capacity.
            std::string().swap(s->body);
        } else if (result != CURLE_OK) {
            s->networkError = true;
            s->error = s->errorBuffer[0] ? s->errorBuffer : curl_->easy_strerror(result);
        } else {
            curl_->easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &s->code);
        }
        // The handle goes before the header list, which it still points to, and after the status
        // code has been read from it.
        curl_->easy_cleanup(s->easy);
        s->easy = nullptr;
        curl_->slist_free_all(s->headerList);
        s->headerList = nullptr;
        if (!s->networkError && s->download == HttpRequest::Download::Image && !s->body.empty()) {
            s->image = DecodeImage(reinterpret_cast<const uint8_t*>(s->body.data()), s->body.size());
        }
        // Set before Complete, so that code resumed by it sees a finished request and an Abort
        // from there does nothing.
        s->done = true;
        s->op.Complete();
    }

    const net::CurlApi* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    bool registered_ = false;
    bool unsupportedLogged_ = false;
    std::vector<StatePtr> failed_;
    // Keyed by easy handle, since that is what libcurl's messages name.
    std::map<CURL*, StatePtr> inFlight_;
};

}  // namespace

HttpRequest::HttpRequest(std::string method, std::string url) : s_(std::make_shared<State>()) {
    s_->method = std::move(method);
    s_->url = std::move(url);
}

// The getters accept an HttpRequest without state; the setters and Send need one for which valid()
// is true.
const std::string& HttpRequest::method() const { return s_ ? s_->method : Empty(); }
const std::string& HttpRequest::url() const { return s_ ? s_->url : Empty(); }

void HttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    for (auto& h : s_->headers) {
        if (h.first == name) {
            h.second = value;
            return;
        }
    }
    s_->headers.emplace_back(name, value);
}

const std::vector<std::pair<std::string, std::string>>& HttpRequest::requestHeaders() const {
    static const std::vector<std::pair<std::string, std::string>> none;
    return s_ ? s_->headers : none;
}

void HttpRequest::SetUploadData(std::vector<uint8_t> bytes, std::string contentType) {
    s_->hasUpload = true;
    s_->upload = std::move(bytes);
    s_->contentType = std::move(contentType);
}

void HttpRequest::SetUploadContentType(std::string contentType) { s_->contentType = std::move(contentType); }
// Null means no upload was set, which differs from a pointer to an empty one.
const std::vector<uint8_t>* HttpRequest::uploadData() const { return s_ && s_->hasUpload ? &s_->upload : nullptr; }
const std::string& HttpRequest::uploadContentType() const { return s_ ? s_->contentType : Empty(); }
void HttpRequest::SetDownload(Download kind) { s_->download = kind; }
void HttpRequest::SetTimeoutMs(long ms) { s_->timeoutMs = ms; }
void HttpRequest::SetMaxBytes(uint64_t bytes) { s_->maxBytes = bytes; }

// sent is never cleared, so repeating a request takes a new HttpRequest.
AsyncOperation HttpRequest::Send() {
    if (!s_->sent) {
        s_->sent = true;
        Client::Get().Add(s_);
    }
    return s_->op;
}

void HttpRequest::Abort() {
    if (s_ && s_->sent && !s_->done) Client::Get().Remove(s_, true);
}

bool HttpRequest::isDone() const { return s_ && s_->done; }
bool HttpRequest::isNetworkError() const { return s_ && s_->networkError; }
const std::string& HttpRequest::error() const { return s_ ? s_->error : Empty(); }
// Stays 0 after a network error, as Finish reads the status only on success.
long HttpRequest::responseCode() const { return s_ ? s_->code : 0; }

// An absent header and one with an empty value give the same result.
std::string HttpRequest::responseHeader(const std::string& name) const {
    if (!s_) return {};
    std::string lname = name;
    std::transform(lname.begin(), lname.end(), lname.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (auto& [n, v] : s_->responseHeaders)
        if (n == lname) return v;
    return {};
}

const std::string& HttpRequest::text() const { return s_ ? s_->body : Empty(); }
std::vector<uint8_t> HttpRequest::data() const {
    if (!s_) return {};
    return std::vector<uint8_t>(s_->body.begin(), s_->body.end());
}
uint64_t HttpRequest::downloadedBytes() const { return s_ ? s_->received : 0; }
std::shared_ptr<const Image> HttpRequest::image() const { return s_ ? s_->image : nullptr; }

// Registering early fixes the client's turn in the frame order instead of leaving it to the first
// request.
void AddNetSystem() { Engine::AddSystem(&Client::Get()); }

int HttpClient::pendingCount() { return Client::Get().pending(); }
void HttpClient::Poll() { Client::Get().Poll(); }

}  // namespace skarvel
