#pragma once
// How the client speaks to the game server: requests under one base URL stamped with the
// player's identity, and the check that tells an answer from no answer. Nothing here reads
// an answer's meaning or changes the game's state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/AsyncOperation.h"

namespace skarvel {

class HttpRequest;

class ServerTransport {
public:
    using Json = nlohmann::ordered_json;

    explicit ServerTransport(std::string endpoint);
    // The "server.endpoint" setting without trailing slashes.
    static std::string ConfiguredEndpoint();
    const std::string& endpoint() const { return endpoint_; }

    // Raw bytes go up as "application/binary", a map as JSON. Requests under the base
    // endpoint carry the identity headers; every answer is buffered up to the answer cap, and
    // every request (pictures too) ends after the "net.timeoutSeconds" setting (30 s) at most.
    HttpRequest RequestAny(const std::string& method, const std::string& url,
                           const std::optional<std::vector<uint8_t>>& data) const;
    HttpRequest Request(const std::string& method, const std::string& path,
                        const std::optional<std::vector<uint8_t>>& data) const;
    HttpRequest Request(const std::string& method, const std::string& path, const Json& data) const;
    void SetupRequest(HttpRequest& request) const;
    // Stamps a balance report or purchase with a new "KX-Request-UUID".
    static void SetRequestId(HttpRequest& request);
    // A picture request: anywhere, never with the identity, up to the picture cap.
    static HttpRequest PictureRequest(const std::string& url);
    // Caps a ghost download.
    static void LimitToGhost(HttpRequest& request);

    // Starts sending; completed hears the request's path under the base endpoint (its whole
    // URL elsewhere) and the HTTP status, 0 when it failed at the network level.
    AsyncOperation Send(HttpRequest& request,
                        std::function<void(const std::string& path, long status)> completed) const;
    // The request's path under the base endpoint, or its whole URL elsewhere.
    std::string PathOf(const std::string& url) const;

    // An answer: no network error, status 200, at least one byte.
    static bool isValid(const HttpRequest& request);
    // The answer's JSON object; none without an answer or for a body that is not JSON.
    // Throws ReadError for JSON that is not an object.
    static std::optional<Json> response(const HttpRequest& request);

    // Adds "player", "version" and "platform" to a body map.
    static Json SetDeviceInfo(Json data);
    static Json PrepareData();
    // One path segment: anything but the unreserved characters is percent-encoded, so a name
    // the server handed out (an invite code) cannot reach another endpoint.
    static std::string Segment(const std::string& s);

private:
    bool UnderBase(const std::string& url) const;
    std::string endpoint_;
};

}  // namespace skarvel
