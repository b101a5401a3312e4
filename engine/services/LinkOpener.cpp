/*
 * Checks an outgoing address, finds the program that handles links and starts it with the address
 * as its single argument. Open runs these steps in order and stops at the first that fails,
 * telling a refused address apart from a missing or unstartable handler. The child is reaped on a
 * detached thread, so the caller does not wait for it.
 */
#include "engine/services/LinkOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace skarvel {

namespace {
std::unique_ptr<LinkOpener>& Opener() {
    static std::unique_ptr<LinkOpener> o = std::make_unique<DesktopLinkOpener>();
    return o;
}

// Only `s` is lowered before the comparison, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}
}  // namespace

bool LinkOpener::Allowed(const std::string& address) {
    if (address.empty() || address.size() > 8192) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f) return false;
    // "mailto:" fills indexes 0 to 6, so index 7 is where the recipient starts.
    // "mailto:?subject=x" has a '?' there and is turned down.
    if (StartsWithNoCase(address, "mailto:")) return address.size() > 7 && address[7] != '?';
    // `rest` is the index of the host's first character; 0 means that neither scheme matched.
    size_t rest = StartsWithNoCase(address, "https://") ? 8 : StartsWithNoCase(address, "http://") ? 7 : 0;
    if (rest == 0) return false;
    // A host comes first: not empty, and not a path, query or fragment right away.
    return rest < address.size() && std::strchr("/?#@:", address[rest]) == nullptr;
}

LinkOpener& LinkOpener::Current() { return *Opener(); }

void LinkOpener::SetCurrent(std::unique_ptr<LinkOpener> opener) {
    Opener() = opener ? std::move(opener) : std::make_unique<DesktopLinkOpener>();
}

std::string DesktopLinkOpener::FindHandler() const {
    // A name with a slash is a path already and is not searched for, as in a shell.
    if (program_.find('/') != std::string::npos) return ::access(program_.c_str(), X_OK) == 0 ? program_ : "";
    std::string path = searchPath_;
    if (path.empty()) {
        const char* p = std::getenv("PATH");
        path = p ? p : "";
    }
    size_t start = 0;
    // For "/bin" the first round sets `end` to 4 and `start` to 5, which is past the size and ends
    // the loop.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;  // relative folders would depend on where the game runs
        std::string candidate = dir + "/" + program_;
        struct stat st {};
        // The execute bit on a folder means it may be entered, so access alone would accept a
        // folder of that name; S_ISREG rules it out.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

LinkOpenResult DesktopLinkOpener::Open(const std::string& address) {
    LinkOpenResult r;
    if (!Allowed(address)) {
        r.refused = true;
        r.error = "not a web or mail address";
        return r;
    }
    const std::string handler = FindHandler();
    if (handler.empty()) {
        r.error = "no " + program_ + " to open links with";
        return r;
    }
    // argv takes pointers to non-const characters, so the strings are copied; the copies must live
    // until posix_spawn returns.
    std::string p = handler, a = address;
    char* argv[] = {p.data(), a.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int rc = posix_spawn(&pid, p.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawn returns its error number, so `rc` is used here and not errno.
        r.error = "cannot start " + handler + ": " + std::strerror(rc);
        return r;
    }
    // Reaped on the side so that it leaves no zombie, however long the handler stays.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    r.opened = true;
    return r;
}

}  // namespace skarvel
