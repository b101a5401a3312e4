#pragma once
// An ordered set of best rides with positions: insert, erase and rank in about O(sqrt n)
// with small constants, so a board's cost barely grows with the number of rides on it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace skarvel::backend::ranking {

struct Key {
    int64_t distance = 0;
    double time = 0;
    int64_t seq = 0;  // earlier achievement first among equal results
    int64_t player = 0;
};

// Longer distance first, then shorter time, then who got there first.
inline bool Before(const Key& a, const Key& b) {
    if (a.distance != b.distance) return a.distance > b.distance;
    if (a.time != b.time) return a.time < b.time;
    if (a.seq != b.seq) return a.seq < b.seq;
    return a.player < b.player;
}

class RankIndex {
public:
    void insert(const Key& k);
    bool erase(const Key& k);
    size_t size() const { return size_; }
    // Entries with a strictly better result (ties do not count): the competition rank is this + 1.
    size_t countBetter(int64_t distance, double time) const;
    // 0-based position of k, which must be present.
    size_t position(const Key& k) const;
    const Key& at(size_t pos) const;

private:
    static constexpr size_t kSplit = 1024;
    size_t blockFor(const Key& k) const;
    std::vector<std::vector<Key>> blocks_;
    size_t size_ = 0;
};

}  // namespace skarvel::backend::ranking
