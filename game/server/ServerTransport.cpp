/*
 * Builds, sends and judges the HTTP exchanges with the game server. Both Request forms put the
 * base URL in front of a path and go through RequestAny, where SetupRequest adds headers, a size
 * cap and a time limit. The caller may still adjust the request before Send starts it; once it is
 * done, isValid decides whether there is an answer and response parses it. Apart from the base
 * URL, fixed at construction, the class keeps no state of its own.
 */
#include "game/server/ServerTransport.h"

#include <cctype>

#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "game/core/GameManager.h"
#include "game/core/Utility.h"
#include "game/server/JsonReading.h"

namespace skarvel {

namespace {

constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8080/api/simple";

// The most a download of each kind may hold once decoded ("net.max...Bytes" settings): a ghost
// as large as the server takes one, a picture, and a JSON answer.
constexpr int kMaxGhostBytes = 128 * 1024;
constexpr int kMaxPictureBytes = 4 * 1024 * 1024;
constexpr int kMaxAnswerBytes = 1024 * 1024;

// How long any request may take from start to its last byte ("net.timeoutSeconds"): a server
// or a network that stops answering ends the request as a network error, never holds it forever.
constexpr int kTimeoutSeconds = 30;

long TimeLimitMs() {
    int v = Settings::GetInt("net.timeoutSeconds", kTimeoutSeconds);
    return long(v > 0 ? v : kTimeoutSeconds) * 1000L;
}

// The sign is checked before the cast, because a negative int would turn into a huge unsigned cap:
// -1 gives the fallback instead.
uint64_t DownloadCap(const char* key, int fallback) {
    int v = Settings::GetInt(key, fallback);
    return uint64_t(v > 0 ? v : fallback);
}

// Text that is not valid UTF-8 gets replacement characters; with the default handler dump would
// throw on it.
std::string Dump(const nlohmann::ordered_json& j) {
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

// Paths are appended as they are and UnderBase looks for a separator right behind the base, so a
// base ending in "/api//" is stored as "/api".
ServerTransport::ServerTransport(std::string endpoint) : endpoint_(std::move(endpoint)) {
    while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
}

std::string ServerTransport::ConfiguredEndpoint() {
    return ServerTransport(Settings::GetString("server.endpoint", kDefaultEndpoint)).endpoint();
}

HttpRequest ServerTransport::RequestAny(const std::string& method, const std::string& url,
                                        const std::optional<std::vector<uint8_t>>& data) const {
    HttpRequest r(method, url);
    // Only a missing optional skips the upload; an empty vector is still handed over as data.
    if (data) r.SetUploadData(*data, "application/binary");
    SetupRequest(r);
    return r;
}

HttpRequest ServerTransport::Request(const std::string& method, const std::string& path,
                                     const std::optional<std::vector<uint8_t>>& data) const {
    return RequestAny(method, endpoint_ + path, data);
}

HttpRequest ServerTransport::Request(const std::string& method, const std::string& path, const Json& data) const {
    HttpRequest r = RequestAny(method, endpoint_ + path, Bytes(Dump(data)));
    // Has to follow RequestAny, which has already labelled the bytes "application/binary".
    r.SetUploadContentType("application/json");
    return r;
}

// A matching prefix is not enough: with a base ending in "/api", "/apiary" must not count, so the
// URL has to end there or go on with '/' or '?'.
bool ServerTransport::UnderBase(const std::string& url) const {
    const std::string& base = endpoint_;
    return url.compare(0, base.size(), base) == 0 &&
           (url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?');
}

void ServerTransport::SetupRequest(HttpRequest& request) const {
    // The identity goes only to the game server itself, not to hosts of ghosts or pictures.
    if (UnderBase(request.url())) {
        request.SetRequestHeader("KX-Profile-UUID", GameManager::playerUuid().ToString());
        request.SetRequestHeader("KX-Device-UUID", GameManager::deviceUuid().ToString());
        request.SetRequestHeader("KX-Version", Application::version());
        request.SetRequestHeader("KX-Platform", Application::platform());
    }
    // These limits apply to foreign hosts too.
    request.SetDownload(HttpRequest::Download::Buffer);
    request.SetMaxBytes(DownloadCap("net.maxAnswerBytes", kMaxAnswerBytes));
    request.SetTimeoutMs(TimeLimitMs());
}

void ServerTransport::SetRequestId(HttpRequest& request) {
    // One id per report, after the identity headers: the server answers a repeat of the same
    // id without applying it again.
    request.SetRequestHeader("KX-Request-UUID", Utility::NewGuid().ToString());
}

// Does not pass through SetupRequest, so even a picture under the base URL goes out without the
// identity headers; the cap and time limit must therefore be set here.
HttpRequest ServerTransport::PictureRequest(const std::string& url) {
    HttpRequest r("GET", url);
    r.SetDownload(HttpRequest::Download::Image);
    r.SetMaxBytes(DownloadCap("net.maxPictureBytes", kMaxPictureBytes));
    r.SetTimeoutMs(TimeLimitMs());
    return r;
}

// Call it after SetupRequest, which would otherwise put the answer cap back, and before Send.
void ServerTransport::LimitToGhost(HttpRequest& request) {
    request.SetMaxBytes(DownloadCap("net.maxGhostBytes", kMaxGhostBytes));
}

AsyncOperation ServerTransport::Send(HttpRequest& request,
                                     std::function<void(const std::string& path, long status)> completed) const {
    AsyncOperation op = request.Send();
    // The handler owns a copy of the request and a path worked out now, so it needs neither the
    // caller's reference nor this transport to outlive the transfer.
    HttpRequest r = request;
    op.OnCompleted([r, path = PathOf(request.url()), completed = std::move(completed)] {
        if (completed) completed(path, r.isNetworkError() ? 0L : r.responseCode());
    });
    return op;
}

std::string ServerTransport::PathOf(const std::string& url) const {
    if (url.compare(0, endpoint_.size(), endpoint_) == 0) return url.substr(endpoint_.size());
    return url;
}

bool ServerTransport::isValid(const HttpRequest& request) {
    return request.isDone() && !request.isNetworkError() && request.responseCode() == 200 &&
           request.downloadedBytes() > 0;
}

std::optional<ServerTransport::Json> ServerTransport::response(const HttpRequest& request) {
    if (!isValid(request)) return std::nullopt;
    // With exceptions off, a broken body comes back as discarded and reads as no answer, while
    // well-formed JSON such as [] gets as far as the throw below.
    Json j = Json::parse(request.text(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    if (!j.is_object()) throw ReadError("the answer is not a JSON object");
    return j;
}

ServerTransport::Json ServerTransport::SetDeviceInfo(Json data) {
    // String keys need an object, so anything else passed in, such as an array, is dropped for an
    // empty one.
    if (!data.is_object()) data = Json::object();
    data["player"] = GameManager::playerUuid().ToString();
    data["version"] = Application::version();
    data["platform"] = Application::platform();
    return data;
}

ServerTransport::Json ServerTransport::PrepareData() { return SetDeviceInfo(Json::object()); }

std::string ServerTransport::Segment(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for negative values and the shift below must give an
    // index of 0 to 15.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            // High half first: '/' is 0x2F, so 2 and 15 give "%2F". A character of several UTF-8
            // bytes becomes one escape per byte.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // Dots pass the loop unchanged, but a whole segment of "." or ".." means the current or parent
    // level in a URL.
    if (out == "." || out == "..") out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

}  // namespace skarvel
