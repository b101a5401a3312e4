/*
 * Reads scores from JSON, writes them back and decides which of two is better. The JSON
 * constructor fills the ride's fields and then calls UpdateRank, which can also run alone to
 * refresh rank and flag without touching the ride. GetImprovement builds on CompareTo, so both
 * judge by distance and time and ignore progress, completion, rank and flag.
 */
#include "game/core/PlayerData.h"

#include "engine/serialization/CanonicalJson.h"

#include <bit>
#include <cmath>
#include <limits>

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;

// The bound is halfway between the largest float and 2^128, so a double slightly above the largest
// float still rounds down to it. NaN fails the test and goes through the cast.
float ToFloat(double d) {
    // Past this the nearest float is infinity; converting would be undefined.
    if (std::fabs(d) >= 0x1.ffffffp127) return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// An integer member that fits an int32; anything else (absent, another kind, out of range)
// reads as 0.
int32_t Int32Member(const Json& values, const char* key) {
    auto it = values.find(key);
    if (it == values.end() || !it->is_number_integer()) return 0;
    // Unsigned values are tested before any signed read: 2^64 - 1 read as int64_t would become -1
    // and pass the range check below.
    if (it->is_number_unsigned()) {
        uint64_t u = it->get<uint64_t>();
        return u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(u) : 0;
    }
    int64_t i = it->get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(i);
}

bool BoolMember(const Json& values, const char* key) {
    auto it = values.find(key);
    return it != values.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

const PlayerData::Score PlayerData::Score::NONE{};

PlayerData::Score::Score(float progress, bool completed, int32_t distance, float time)
    : Progress(progress), Completed(completed), Distance(distance), Time(time) {}

PlayerData::Score::Score(const Json& values) {
    if (!values.is_object()) return;
    if (auto it = values.find(ProgressKey); it != values.end() && it->is_number()) Progress = ToFloat(it->get<double>());
    Completed = BoolMember(values, CompletedKey);
    Distance = Int32Member(values, DistanceKey);
    // Stricter than progress: a time written as the integer 12 stays 0, while 12.0 is read.
    if (auto it = values.find(TimeKey); it != values.end() && it->is_number_float()) Time = ToFloat(it->get<double>());
    UpdateRank(values);
}

// Both fields are overwritten on each call, so a missing rank clears the earlier one.
void PlayerData::Score::UpdateRank(const Json& values) {
    if (!values.is_object()) {
        Rank = 0;
        Flag = false;
        return;
    }
    Rank = Int32Member(values, RankKey);
    Flag = BoolMember(values, FlagKey);
}

Json PlayerData::Score::ToDictionary() const {
    Json j = Json::object();
    j[ProgressKey] = static_cast<double>(Progress);
    j[CompletedKey] = Completed;
    j[DistanceKey] = Distance;
    j[TimeKey] = static_cast<double>(Time);
    return j;
}

int PlayerData::Score::CompareTo(const Score& other) const {
    // 500 m in 60 s beats 499 m in 10 s; time counts only at equal distance.
    if (Distance != other.Distance) return Distance > other.Distance ? 1 : -1;
    if (Time < other.Time) return 1;
    if (Time > other.Time) return -1;
    return 0;
}

PlayerData::Score::Improvement PlayerData::Score::GetImprovement(const Score* previous) const {
    if (!previous) return Improvement::Distance;
    if (CompareTo(*previous) <= 0) return Improvement::None;
    // The comparison was positive, so if the distance is not longer it is equal and the time is
    // shorter.
    return Distance > previous->Distance ? Improvement::Distance : Improvement::Time;
}

std::string PlayerData::Score::ToString() const {
    return "Distance: " + std::to_string(Distance) + ", Time: " + canonical::Single(Time) +
           ", Completed: " + (Completed ? "True" : "False");
}

bool PlayerData::Score::SameAs(const Score& other) const {
    // Unlike ==, comparing bits tells 0.0 from -0.0 and lets a NaN match an identical NaN.
    return std::bit_cast<uint32_t>(Progress) == std::bit_cast<uint32_t>(other.Progress) && Completed == other.Completed &&
           Distance == other.Distance && std::bit_cast<uint32_t>(Time) == std::bit_cast<uint32_t>(other.Time) &&
           Rank == other.Rank && Flag == other.Flag;
}

}  // namespace skarvel
