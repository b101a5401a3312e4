#pragma once
// File paths in the data folder, the IO guard, durations for countdowns, and new identifiers.
#include <exception>
#include <filesystem>
#include <functional>
#include <ios>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/serialization/Guid.h"

namespace skarvel {

// A file operation failed (could not open, read, write, rename). Thrown inside Utility::IO.
class IOException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Utility {
public:
    // The persistent data folder.
    static std::string dataPath();
    // The persistent data folder, "/", filename.
    static std::string DataFilePath(const std::string& filename);

    // The IO guard: runs the action; an input/output, storage or access failure is logged and
    // the call returns normally (the value form returns none). Any other failure propagates.
    template <class F>
        requires std::is_void_v<std::invoke_result_t<F>>
    static void IO(F&& action) {
        try {
            action();
        } catch (const std::filesystem::filesystem_error& e) {
            LogIOError(e.what());
        } catch (const std::ios_base::failure& e) {
            LogIOError(e.what());
        } catch (const IOException& e) {
            LogIOError(e.what());
        }
    }
    template <class F>
        requires(!std::is_void_v<std::invoke_result_t<F>>)
    static auto IO(F&& func) -> std::optional<std::invoke_result_t<F>> {
        try {
            return func();
        } catch (const std::filesystem::filesystem_error& e) {
            LogIOError(e.what());
        } catch (const std::ios_base::failure& e) {
            LogIOError(e.what());
        } catch (const IOException& e) {
            LogIOError(e.what());
        }
        return std::nullopt;
    }

    // A compact duration for countdowns: "2d 5h", "3h 07m", "4m 09s", "45s" with the given
    // unit texts. Negative durations read as 0.
    static std::string formatTime(int64_t seconds, const std::string& d, const std::string& h, const std::string& m,
                                  const std::string& s);
    // The same with the localized units "abbr.day", "abbr.hour", "abbr.minute", "abbr.second".
    static std::string formatTime(int64_t seconds);

    // A new random identifier (version 4).
    static Guid NewGuid();

private:
    static void LogIOError(const char* what);
};

}  // namespace skarvel
