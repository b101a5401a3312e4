#pragma once
// What the API sees of an HTTP exchange; the HTTP front fills and sends these.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skarvel::backend::api {

struct Request {
    std::string method;                         // "GET", "POST", "DELETE", ...
    std::string target;                         // path and query as received
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote;  // client address
    bool tls = false;

    const std::string* header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? nullptr : &it->second;
    }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::shared_ptr<const std::string> sharedBody;  // when set, sent instead of body (large downloads)
    std::vector<std::pair<std::string, std::string>> headers;
};

}  // namespace skarvel::backend::api
