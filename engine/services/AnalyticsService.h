#pragma once
// The analytics service: standard item and level events. One implementation is current at a
// time; the desktop one appends each event as one JSON line to "analytics.jsonl" in the data
// folder. Tests install their own.
#include <memory>
#include <string>

namespace skarvel {

enum class AcquisitionType { Soft = 0, Premium = 1 };

struct ItemEvent {
    AcquisitionType acquisitionType = AcquisitionType::Soft;
    std::string context;      // what the movement was for ("Vehicle", "Ride", ...)
    double amount = 0;
    std::string itemId;       // "Coins", "Gems", a vehicle identifier, ...
    double balance = 0;       // balance of the currency after the change; 0 for items
    std::string itemType;     // "Currency", "Item", "Other"
    std::string level;        // may be empty
    std::string transaction;  // may be empty
};

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void ItemAcquired(const ItemEvent& event) = 0;
    virtual void ItemSpent(const ItemEvent& event) = 0;
    virtual void LevelComplete(const std::string& level) = 0;
    virtual void LevelFail(const std::string& level) = 0;

    static AnalyticsService& Current();
    // Replaces the current service (null: back to the desktop one).
    static void SetCurrent(std::unique_ptr<AnalyticsService> service);
};

// Appends JSON lines to a file; the file is opened for each event, so nothing is lost when
// the game stops abruptly.
class DesktopAnalyticsService : public AnalyticsService {
public:
    // Empty: "analytics.jsonl" in the data folder at the time of each event.
    explicit DesktopAnalyticsService(std::string path = {}) : path_(std::move(path)) {}
    void ItemAcquired(const ItemEvent& event) override;
    void ItemSpent(const ItemEvent& event) override;
    void LevelComplete(const std::string& level) override;
    void LevelFail(const std::string& level) override;
    std::string filePath() const;

private:
    void Append(const std::string& line);
    std::string path_;
    bool warned_ = false;
};

}  // namespace skarvel
