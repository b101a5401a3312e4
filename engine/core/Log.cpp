/*
 * Formats each line once per sink and sends it to the active capture, to stderr and to the open
 * log file, in that order. One mutex guards the state the sinks share, so lines from different
 * threads do not mix.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>

namespace skarvel {

namespace {
std::mutex gMutex;
std::FILE* gFile = nullptr;
bool gConsole = true;
Log::Capture* gCapture = nullptr;

const char* Prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Info: return "INFO";
        case LogLevel::Warning: return "WARNING";
        case LogLevel::Error: return "ERROR";
    }
    return "INFO";
}
}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    // The view need not end in a zero byte, so the prints below pass its length.
    std::lock_guard lock(gMutex);
    if (gCapture) gCapture->lines_.push_back({level, std::string(text)});
    if (gConsole) std::fprintf(stderr, "%s: %.*s\n", Prefix(level), int(text.size()), text.data());
    if (gFile) {
        std::fprintf(gFile, "%s: %.*s\n", Prefix(level), int(text.size()), text.data());
        // Flushing per line keeps the file current if the process dies.
        std::fflush(gFile);
    }
}

void Log::SetFile(const std::string& path) {
    std::lock_guard lock(gMutex);
    if (gFile) std::fclose(gFile);
    // If opening fails, gFile is null and file output simply stops.
    gFile = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void Log::SetConsole(bool on) {
    std::lock_guard lock(gMutex);
    gConsole = on;
}

Log::Capture::Capture() {
    std::lock_guard lock(gMutex);
    // Captures nest like a stack: the newest one takes the lines, so they must end in reverse
    // order.
    previous_ = gCapture;
    gCapture = this;
}

Log::Capture::~Capture() {
    std::lock_guard lock(gMutex);
    gCapture = previous_;
}

bool Log::Capture::Contains(std::string_view fragment) const {
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

int Log::Capture::Count(LogLevel level) const {
    int n = 0;
    for (auto& l : lines_) n += l.level == level;
    return n;
}

}  // namespace skarvel
