#pragma once
// The HTTP client: requests travel in the background inside libcurl's multi interface, which
// the frame loop polls once per frame on the main thread, so completions are seen between
// frames and never concurrently with game code. No request has a time-out unless one is set,
// nothing is retried: any method but GET goes out on a fresh connection, so the transport
// never sends it twice.
//
//   HttpRequest r("POST", url);
//   r.SetRequestHeader("X-Thing", "1");
//   r.SetUploadData(bytes, "application/json");
//   co_await r.Send();
//   if (!r.isNetworkError() && r.responseCode() == 200) use(r.text());
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"

namespace skarvel {

// An image decoded from a download: 8-bit RGBA, rows from top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class HttpRequest {
public:
    enum class Download { Buffer, Image, None };

    HttpRequest() = default;
    HttpRequest(std::string method, std::string url);

    bool valid() const { return bool(s_); }
    const std::string& method() const;
    const std::string& url() const;

    // Headers go out in the order they were set; setting a name again replaces its value.
    void SetRequestHeader(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& requestHeaders() const;
    // A raw upload body sent as it is, with its content type.
    void SetUploadData(std::vector<uint8_t> bytes, std::string contentType);
    void SetUploadContentType(std::string contentType);
    const std::vector<uint8_t>* uploadData() const;
    const std::string& uploadContentType() const;
    // What to keep of the answer: the whole body in memory (the default), the body decoded
    // as an image, or nothing.
    void SetDownload(Download kind);
    // 0: no limit (the default).
    void SetTimeoutMs(long ms);
    // The most body bytes to take, counted after any content decoding; a longer answer ends the
    // request as a network error with nothing kept. 0: no limit (the default).
    void SetMaxBytes(uint64_t bytes);

    // Starts the request; the operation completes on the main thread when the answer (or the
    // failure) is in. Sending twice returns the same operation.
    AsyncOperation Send();
    // Cancels a request in flight; it completes at once as a network error.
    void Abort();

    bool isDone() const;
    bool isNetworkError() const;
    const std::string& error() const;
    long responseCode() const;
    // Response headers, names in lower case.
    std::string responseHeader(const std::string& name) const;
    const std::string& text() const;
    std::vector<uint8_t> data() const;
    uint64_t downloadedBytes() const;
    // The decoded picture of an image download; null when it could not be decoded.
    std::shared_ptr<const Image> image() const;

    struct State;

private:
    std::shared_ptr<State> s_;
};

// Decodes PNG, JPEG and the other formats stb_image knows into RGBA; null when it cannot, or when
// the picture has more than kMaxImagePixels (64 MiB of RGBA), whatever its file size.
constexpr uint64_t kMaxImagePixels = 4096ull * 4096ull;
std::shared_ptr<Image> DecodeImage(const uint8_t* bytes, size_t size);

// The background transfer loop (an engine system, installed on the first request).
class HttpClient {
public:
    // Requests in flight right now.
    static int pendingCount();
    // Drives transfers and completes finished requests; the frame loop calls this itself.
    static void Poll();
};

}  // namespace skarvel
