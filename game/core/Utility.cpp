/*
 * Joins paths under the data folder, logs what the IO guard catches, formats durations and makes
 * random identifiers. The two formatTime forms share the work: one picks unit texts for the range,
 * the other does the arithmetic, so their thresholds must agree.
 */
#include "game/core/Utility.h"

#include <random>

#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "game/core/StringExtensions.h"

namespace skarvel {

std::string Utility::dataPath() { return Folders::data(); }

std::string Utility::DataFilePath(const std::string& filename) { return dataPath() + "/" + filename; }

void Utility::LogIOError(const char* what) { Log::Error("IO error: ", what); }

namespace {

std::string Two(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::string Utility::formatTime(int64_t t, const std::string& d, const std::string& h, const std::string& m,
                                const std::string& s) {
    if (t < 0) t = 0;
    // The remainder below the second unit is cut off, not rounded: 90061 leaves 3661 after one
    // day, which is 1 hour, and the last 61 seconds are dropped.
    if (t >= 86400) return std::to_string(t / 86400) + d + " " + std::to_string(t % 86400 / 3600) + h;
    if (t >= 3600) return std::to_string(t / 3600) + h + " " + Two(t % 3600 / 60) + m;
    if (t >= 60) return std::to_string(t / 60) + m + " " + Two(t % 60) + s;
    return std::to_string(t) + s;
}

std::string Utility::formatTime(int64_t t) {
    // Only the units the range shows are looked up, larger unit first.
    auto L = [](const char* key) { return StringExtensions::Localize(key); };
    if (t >= 86400) {
        std::string d = L("abbr.day"), h = L("abbr.hour");
        return formatTime(t, d, h, "", "");
    }
    if (t >= 3600) {
        std::string h = L("abbr.hour"), m = L("abbr.minute");
        return formatTime(t, "", h, m, "");
    }
    if (t >= 60) {
        std::string m = L("abbr.minute"), s = L("abbr.second");
        return formatTime(t, "", "", m, s);
    }
    // Negative durations also land here, and the other form clamps them to 0.
    return formatTime(t, "", "", "", L("abbr.second"));
}

Guid Utility::NewGuid() {
    // One generator per thread, so calls need no lock; two draws seed the low and high halves.
    static thread_local std::mt19937_64 rng{std::random_device{}() ^ (uint64_t(std::random_device{}()) << 32)};
    Guid g;
    for (int i = 0; i < 16; i += 8) {
        uint64_t r = rng();
        for (int k = 0; k < 8; ++k) g.bytes[i + k] = uint8_t(r >> (8 * k));
    }
    // The masks keep the remaining bits random: 4 in byte 6 and 6 in byte 8, 122 of 128 in all.
    g.bytes[6] = uint8_t((g.bytes[6] & 0x0f) | 0x40);  // version 4
    g.bytes[8] = uint8_t((g.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return g;
}

}  // namespace skarvel
