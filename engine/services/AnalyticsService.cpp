/*
 * Holds the one current analytics service and turns game events into lines of a local file. Each
 * event method builds a JSON object stamped with the time, dumps it to a single line and hands it
 * to Append, which opens, writes and closes the file every time. Between events the desktop
 * service keeps only its path and the flag that limits it to one warning.
 */
#include "engine/services/AnalyticsService.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"

namespace skarvel {

namespace {

std::unique_ptr<AnalyticsService>& CurrentService() {
    static std::unique_ptr<AnalyticsService> s = std::make_unique<DesktopAnalyticsService>();
    return s;
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Keys of an ordered_json are written in the order they are assigned, so this order is the order
// in the file.
nlohmann::ordered_json ItemJson(const char* event, const ItemEvent& e) {
    nlohmann::ordered_json j;
    j["time"] = Now();
    j["event"] = event;
    j["acquisitionType"] = e.acquisitionType == AcquisitionType::Premium ? "premium" : "soft";
    j["context"] = e.context;
    j["amount"] = e.amount;
    j["itemId"] = e.itemId;
    j["balance"] = e.balance;
    j["itemType"] = e.itemType;
    j["level"] = e.level;
    j["transaction"] = e.transaction;
    return j;
}

}  // namespace

AnalyticsService& AnalyticsService::Current() { return *CurrentService(); }

void AnalyticsService::SetCurrent(std::unique_ptr<AnalyticsService> service) {
    // The previous service is destroyed here, so a reference taken from Current() must not be used
    // after this call.
    CurrentService() = service ? std::move(service) : std::make_unique<DesktopAnalyticsService>();
}

std::string DesktopAnalyticsService::filePath() const {
    return path_.empty() ? Files::Join(Folders::data(), "analytics.jsonl") : path_;
}

void DesktopAnalyticsService::ItemAcquired(const ItemEvent& event) {
    // An indent of -1 keeps the dump on one line, and line breaks inside strings are escaped. The
    // replace handler substitutes invalid UTF-8, where the default one would throw.
    Append(ItemJson("item_acquired", event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DesktopAnalyticsService::ItemSpent(const ItemEvent& event) {
    Append(ItemJson("item_spent", event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DesktopAnalyticsService::LevelComplete(const std::string& level) {
    nlohmann::ordered_json j{{"time", Now()}, {"event", "level_complete"}, {"level", level}};
    Append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DesktopAnalyticsService::LevelFail(const std::string& level) {
    nlohmann::ordered_json j{{"time", Now()}, {"event", "level_fail"}, {"level", level}};
    Append(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void DesktopAnalyticsService::Append(const std::string& line) {
    std::string path = filePath();
    // A path without a slash is a bare file name and has no folder to create.
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos) Files::EnsureDirectory(path.substr(0, slash));
    FILE* f = std::fopen(path.c_str(), "ab");
    bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    // fclose flushes the buffered bytes, so a full disk may show up only here.
    if (f && std::fclose(f) != 0) ok = false;
    // Analytics never stop the game; say so once rather than on every event.
    if (!ok && !warned_) {
        warned_ = true;
        Log::Warning("Analytics: cannot append to ", path);
    }
}

}  // namespace skarvel
