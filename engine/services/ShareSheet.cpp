/*
 * Shares a picture by saving a copy in the user's pictures folder, and a text by passing it to the
 * installed clipboard hook. Share asks PicturesFolder for the destination, which runs a lookup
 * program with a time limit and falls back to the home folder, and CopyUnique then stores the
 * picture under a name not yet taken. The current sheet and the clipboard hook are kept
 * separately, so replacing one leaves the other in place.
 */
#include "engine/services/ShareSheet.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace skarvel {

namespace {
std::unique_ptr<ShareSheet>& Sheet() {
    static std::unique_ptr<ShareSheet> s = std::make_unique<DesktopShareSheet>();
    return s;
}
// Empty until SetClipboard is called, so it must be tested before use.
ShareSheet::Clipboard& ClipboardHook() {
    static ShareSheet::Clipboard c;
    return c;
}

std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? std::string(h) : std::string("/tmp");
}

// Runs `program arg` directly (argument list, no shell) and returns its first line of output;
// none when it cannot run, fails, or takes longer than a few seconds.
std::optional<std::string> FirstLineOf(const std::string& program, const std::string& arg) {
    int out[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 onto its standard output makes a copy
    // without that flag. Once the parent closes its own write end, read can report the end of
    // output.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string p = program, a = arg;
    char* argv[] = {p.data(), a.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, p.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    // One deadline covers the whole exchange. Each round polls only for the time left, so a
    // program that trickles out bytes cannot extend it, and the steady clock ignores changes to
    // the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd pfd{out[0], POLLIN, 0};
        int n = ::poll(&pfd, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // poll returns 0 when the time ran out and a negative value on an error; only the
            // first leads to the kill below.
            timedOut = n == 0;
            break;
        }
        char buf[1024];
        ssize_t got = ::read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        // 0 means that the writing end is closed: the output is complete.
        if (got <= 0) break;
        text.append(buf, size_t(got));
        if (text.size() > 8192) break;  // a folder name is never this long
    }
    ::close(out[0]);
    // The kill must come before waitpid, which would otherwise wait as long as the program keeps
    // running.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output counts only after a normal exit with status 0; text from a program that failed or was
    // killed is dropped.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &local);
    return buf;
}
}  // namespace

ShareSheet& ShareSheet::Current() { return *Sheet(); }

void ShareSheet::SetCurrent(std::unique_ptr<ShareSheet> sheet) {
    Sheet() = sheet ? std::move(sheet) : std::make_unique<DesktopShareSheet>();
}

void ShareSheet::SetClipboard(Clipboard clipboard) { ClipboardHook() = std::move(clipboard); }

std::string DesktopShareSheet::PicturesFolder() const {
    // The answer must be non-empty and absolute, since a relative one would depend on the working
    // folder.
    if (auto named = FirstLineOf(lookup_, "PICTURES"); named && !named->empty() && fs::path(*named).is_absolute()) {
        std::string error;
        if (Files::EnsureDirectory(*named, &error)) return *named;
        Log::Warning("Share: the pictures folder ", *named, " cannot be used (", error, "); using the home folder");
    }
    return Home();
}

std::optional<std::string> DesktopShareSheet::CopyUnique(const std::string& source, const std::string& folder,
                                                         const std::string& stem, std::string* error) {
    // Together with the process id this makes the temporary name unique among threads and running
    // processes.
    static std::atomic<unsigned> counter{0};
    auto bytes = Files::Read(source, error);
    if (!bytes) return std::nullopt;
    // Written whole beside its final place first, then linked in under a free name: a name that
    // exists is never replaced, and a crash leaves no half picture under a real name.
    const std::string tmp = Files::Join(folder, "." + stem + "-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(counter++) + ".tmp");
    if (!Files::WriteAtomic(tmp, *bytes, error)) return std::nullopt;
    const std::string base = Files::Join(folder, stem + "-" + Stamp());
    for (int n = 1; n < 10000; ++n) {
        // The first try has no number: "stem-stamp.png", then "stem-stamp-2.png",
        // "stem-stamp-3.png" and so on. The stamp goes down to the second, so numbers matter only
        // for pictures saved within the same one.
        const std::string name = n == 1 ? base + ".png" : base + "-" + std::to_string(n) + ".png";
        // link fails with EEXIST when the name is taken, so checking and claiming are a single
        // step. Afterwards the file has two names, and the temporary one is removed.
        if (::link(tmp.c_str(), name.c_str()) == 0) {
            ::unlink(tmp.c_str());
            return name;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: a rename after a check is the next best thing.
        if (Files::Exists(name)) continue;
        // rename moves the temporary file itself, so nothing is left to unlink on this path.
        if (::rename(tmp.c_str(), name.c_str()) == 0) return name;
        if (error) *error = "cannot write " + name + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return std::nullopt;
    }
    ::unlink(tmp.c_str());
    if (error) *error = "no free name for the picture in " + folder;
    return std::nullopt;
}

ShareResult DesktopShareSheet::Share(const ShareRequest& request) {
    ShareResult result;
    if (request.imagePath && !request.imagePath->empty()) {
        const std::string folder = PicturesFolder();
        auto saved = CopyUnique(*request.imagePath, folder, "Skarvel", &result.error);
        if (!saved) {
            Log::Warning("Share: the picture was not saved: ", result.error);
            // A picture that cannot be saved ends the share here, before the text is looked at;
            // result.error already holds the reason from CopyUnique.
            return result;
        }
        Log::Info("Share: picture saved to ", *saved);
        result.shared = true;
        result.savedPath = *saved;
    }
    if (request.text && !request.text->empty()) {
        // `copied` depends on the hook being set and returning true, while `shared` is set for a
        // non-empty text either way.
        if (auto& clipboard = ClipboardHook(); clipboard && clipboard(*request.text)) result.copied = true;
        result.shared = true;
    }
    if (!request.imagePath && !request.text) result.error = "nothing to share";
    return result;
}

}  // namespace skarvel
