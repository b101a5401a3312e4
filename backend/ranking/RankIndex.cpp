/*
 * Keeps keys in one sorted sequence cut into consecutive blocks, so an insert or erase shifts
 * entries within one block rather than the whole sequence. Lookups by key binary-search the blocks
 * by their last entry, then search inside the chosen one; counts and positions add up the sizes of
 * the blocks before it. No block may stay empty, since the searches call back() on them. Nothing
 * here locks: Boards calls in under the level's lock.
 */
#include "backend/ranking/RankIndex.h"

#include <algorithm>
#include <stdexcept>

namespace skarvel::backend::ranking {

size_t RankIndex::blockFor(const Key& k) const {
    // First block whose last entry is not before k.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), k,
                               [](const std::vector<Key>& b, const Key& key) { return Before(b.back(), key); });
    // A key after every entry belongs to the last block, so insert appends there instead of
    // opening a new block.
    if (it == blocks_.end()) return blocks_.empty() ? 0 : blocks_.size() - 1;
    return static_cast<size_t>(it - blocks_.begin());
}

void RankIndex::insert(const Key& k) {
    if (blocks_.empty()) {
        blocks_.push_back({k});
        size_ = 1;
        return;
    }
    size_t b = blockFor(k);
    auto& block = blocks_[b];
    block.insert(std::upper_bound(block.begin(), block.end(), k, Before), k);
    ++size_;
    // Splitting at exactly 2 * kSplit leaves two blocks of kSplit entries each.
    if (block.size() >= 2 * kSplit) {
        std::vector<Key> tail(block.begin() + kSplit, block.end());
        block.resize(kSplit);
        blocks_.insert(blocks_.begin() + b + 1, std::move(tail));
    }
}

bool RankIndex::erase(const Key& k) {
    if (blocks_.empty()) return false;
    size_t b = blockFor(k);
    auto& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), k, Before);
    // lower_bound gives an entry not before k; if k is not before it either, the two are equal in
    // order.
    if (it == block.end() || Before(k, *it)) return false;
    block.erase(it);
    --size_;
    if (block.empty()) blocks_.erase(blocks_.begin() + b);
    return true;
}

// Tied results get the same count: with one better entry and two tied, both tied ones get 1, which
// Boards turns into rank 2.
size_t RankIndex::countBetter(int64_t distance, double time) const {
    // The smallest possible key with this result: everything before it is strictly better.
    Key probe{distance, time, INT64_MIN, INT64_MIN};
    size_t n = 0;
    for (const auto& block : blocks_) {
        if (!Before(block.back(), probe)) {
            n += static_cast<size_t>(std::lower_bound(block.begin(), block.end(), probe, Before) - block.begin());
            break;
        }
        n += block.size();
    }
    return n;
}

// For a key not present this is where it would be inserted; on an empty index blocks_.at throws.
size_t RankIndex::position(const Key& k) const {
    size_t b = blockFor(k), n = 0;
    for (size_t i = 0; i < b; ++i) n += blocks_[i].size();
    const auto& block = blocks_.at(b);
    return n + static_cast<size_t>(std::lower_bound(block.begin(), block.end(), k, Before) - block.begin());
}

// The reference holds only until the next insert or erase.
const Key& RankIndex::at(size_t pos) const {
    for (const auto& block : blocks_) {
        if (pos < block.size()) return block[pos];
        pos -= block.size();
    }
    throw std::out_of_range("rank position");
}

}  // namespace skarvel::backend::ranking
