#pragma once
// In-memory order of every level's best rides, global and per country, kept in step with
// the store by change numbers: each query first pulls the changes after the last one seen,
// so several server processes over one database all answer from the committed state.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/ranking/RankIndex.h"

namespace skarvel::backend::ranking {

// What a row shows besides the result.
struct RowInfo {
    std::string nick, vehicle, ride;
    double progress = 0;
    bool finished = false, hasGhost = false;
};

struct Change {
    int64_t player = 0;
    int64_t distance = 0;  // below 0: the player's best was removed
    int64_t seq = 0;
    double time = 0;
    std::string country;
    RowInfo info;
};

struct Placed {
    Key key;
    int64_t rank = 0;  // competition rank: equal results share it
    RowInfo info;
};

struct BoardView {
    size_t total = 0;
    std::vector<Placed> top;                // the first rows of the board
    std::optional<Placed> own;              // the player's entry, when they have one
    std::vector<Placed> above;              // entries right above the player's, nearest first
};

class Boards {
public:
    using Fetch = std::function<std::vector<Change>(const std::string& level, int64_t sinceSeq)>;

    // Pulls the level's changes through `fetch`, which reads committed data only. Does nothing
    // for a level still waiting for its build: its first pull is the costly one.
    void sync(const std::string& level, const Fetch& fetch);
    // Marks levels as built off the request path (build below): until then ready() is false and
    // callers answer from the store. Levels never marked load on their first sync.
    void expect(const std::vector<std::string>& levels);
    bool ready(const std::string& level);
    // Loads the level's whole order through `fetch` without holding up its readers, then makes
    // it ready.
    void build(const std::string& level, const Fetch& fetch);
    void apply(const std::string& level, const std::vector<Change>& changes);
    // Applies a change this process just committed when it is the level's next one; false
    // when changes are missing in between (another writer), and the caller should sync.
    bool applyIfNext(const std::string& level, const Change& change);
    // country empty: the global board.
    BoardView view(const std::string& level, const std::string& country, int64_t player, size_t topRows,
                   size_t aboveRows);
    std::optional<int64_t> rank(const std::string& level, const std::string& country, int64_t player);

private:
    struct Level {
        std::mutex lock;
        bool pending = false;  // waiting for build()
        int64_t lastSeq = 0;
        struct Entry {
            Key key;
            std::string country;
            RowInfo info;
        };
        std::unordered_map<int64_t, Entry> byPlayer;
        RankIndex global;
        std::unordered_map<std::string, RankIndex> countries;
    };
    Level& level(const std::string& id);
    static Placed Place(const Level& L, const RankIndex& idx, const Key& k);

    std::mutex lock_;
    std::unordered_map<std::string, std::unique_ptr<Level>> levels_;
};

}  // namespace skarvel::backend::ranking
