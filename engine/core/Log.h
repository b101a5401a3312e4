#pragma once
// Plain diagnostic lines at three levels, to stderr and to the log file once one is set.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace skarvel {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    template <class... A> static void Info(const A&... a) { Write(LogLevel::Info, Join(a...)); }
    template <class... A> static void Warning(const A&... a) { Write(LogLevel::Warning, Join(a...)); }
    template <class... A> static void Error(const A&... a) { Write(LogLevel::Error, Join(a...)); }

    static void Write(LogLevel level, std::string_view text);
    // Appends lines to this file from now on (an empty path stops writing a file).
    static void SetFile(const std::string& path);
    // Whether lines also go to stderr (on by default).
    static void SetConsole(bool on);

    // Collects every line written while it lives, for tests.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        struct Line { LogLevel level; std::string text; };
        const std::vector<Line>& lines() const { return lines_; }
        bool Contains(std::string_view fragment) const;
        int Count(LogLevel level) const;
        void Clear() { lines_.clear(); }
    private:
        friend class Log;
        std::vector<Line> lines_;
        Capture* previous_ = nullptr;
    };

private:
    template <class... A> static std::string Join(const A&... a) {
        if constexpr (sizeof...(A) == 1 && (std::is_convertible_v<A, std::string_view> && ...)) {
            return std::string(std::string_view(a...));
        } else {
            std::ostringstream s;
            (s << ... << a);
            return s.str();
        }
    }
};

}  // namespace skarvel
