#include "backend/ranking/Boards.h"

namespace skarvel::backend::ranking {

Boards::Level& Boards::level(const std::string& id) {
    std::lock_guard g(lock_);
    auto& p = levels_[id];
    if (!p) p = std::make_unique<Level>();
    return *p;
}

void Boards::sync(const std::string& id, const Fetch& fetch) {
    Level& L = level(id);
    int64_t since;
    {
        std::lock_guard g(L.lock);
        if (L.pending) return;
        since = L.lastSeq;
    }
    // Fetch outside the lock: a slow query must not hold up readers of this level.
    std::vector<Change> changes = fetch(id, since);
    if (!changes.empty()) apply(id, changes);
}

void Boards::expect(const std::vector<std::string>& levels) {
    for (const auto& id : levels) {
        Level& L = level(id);
        std::lock_guard g(L.lock);
        if (L.lastSeq == 0) L.pending = true;
    }
}

bool Boards::ready(const std::string& id) {
    Level& L = level(id);
    std::lock_guard g(L.lock);
    return !L.pending;
}

void Boards::build(const std::string& id, const Fetch& fetch) {
    // Everything is ordered in a private copy; the level's lock is held only to swap it in.
    Boards scratch;
    scratch.apply(id, fetch(id, 0));
    Level& built = scratch.level(id);
    Level& L = level(id);
    std::lock_guard g(L.lock);
    if (!L.pending) return;  // built already
    // Nothing reaches a pending level (sync skips it, applyIfNext needs a known last change),
    // so the copy replaces an empty one; changes committed since come with the next sync.
    L.lastSeq = built.lastSeq;
    L.byPlayer = std::move(built.byPlayer);
    L.global = std::move(built.global);
    L.countries = std::move(built.countries);
    L.pending = false;
}

void Boards::apply(const std::string& id, const std::vector<Change>& changes) {
    Level& L = level(id);
    std::lock_guard g(L.lock);
    for (const Change& c : changes) {
        if (c.seq <= L.lastSeq) continue;  // already applied by a concurrent sync
        L.lastSeq = c.seq;
        auto it = L.byPlayer.find(c.player);
        if (it != L.byPlayer.end()) {
            L.global.erase(it->second.key);
            auto ci = L.countries.find(it->second.country);
            if (ci != L.countries.end()) ci->second.erase(it->second.key);
            L.byPlayer.erase(it);
        }
        if (c.distance < 0) continue;
        Key k{c.distance, c.time, c.seq, c.player};
        L.global.insert(k);
        L.countries[c.country].insert(k);
        L.byPlayer.emplace(c.player, Level::Entry{k, c.country, c.info});
    }
}

bool Boards::applyIfNext(const std::string& id, const Change& change) {
    {
        Level& L = level(id);
        std::lock_guard g(L.lock);
        if (change.seq <= L.lastSeq) return true;  // already there
        if (change.seq != L.lastSeq + 1 || L.lastSeq == 0) return false;
    }
    apply(id, {change});
    return true;
}

Placed Boards::Place(const Level& L, const RankIndex& idx, const Key& k) {
    Placed p{k, static_cast<int64_t>(idx.countBetter(k.distance, k.time)) + 1, {}};
    auto it = L.byPlayer.find(k.player);
    if (it != L.byPlayer.end()) p.info = it->second.info;
    return p;
}

BoardView Boards::view(const std::string& id, const std::string& country, int64_t player, size_t topRows,
                       size_t aboveRows) {
    Level& L = level(id);
    std::lock_guard g(L.lock);
    BoardView v;
    const RankIndex* idx = &L.global;
    if (!country.empty()) {
        auto ci = L.countries.find(country);
        if (ci == L.countries.end()) return v;
        idx = &ci->second;
    }
    v.total = idx->size();
    size_t n = std::min(topRows, idx->size());
    for (size_t i = 0; i < n; ++i) {
        const Key& k = idx->at(i);
        // Ranks down the top rows: a row equal in result to the one before shares its rank.
        Placed p = Place(L, *idx, k);
        if (i > 0 && k.distance == v.top.back().key.distance && k.time == v.top.back().key.time)
            p.rank = v.top.back().rank;
        v.top.push_back(std::move(p));
    }
    auto it = L.byPlayer.find(player);
    if (it != L.byPlayer.end() && (country.empty() || it->second.country == country)) {
        v.own = Place(L, *idx, it->second.key);
        size_t pos = idx->position(it->second.key);
        for (size_t i = 1; i <= aboveRows && i <= pos; ++i) v.above.push_back(Place(L, *idx, idx->at(pos - i)));
    }
    return v;
}

std::optional<int64_t> Boards::rank(const std::string& id, const std::string& country, int64_t player) {
    Level& L = level(id);
    std::lock_guard g(L.lock);
    auto it = L.byPlayer.find(player);
    if (it == L.byPlayer.end()) return std::nullopt;
    const RankIndex* idx = &L.global;
    if (!country.empty()) {
        auto ci = L.countries.find(country);
        if (ci == L.countries.end() || it->second.country != country) return std::nullopt;
        idx = &ci->second;
    }
    return static_cast<int64_t>(idx->countBetter(it->second.key.distance, it->second.key.time)) + 1;
}

}  // namespace skarvel::backend::ranking
