#pragma once
// Everything the game server keeps, as operations on one open connection. The same
// statements run on SQLite and PostgreSQL; callers group them into transactions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/store/Database.h"

namespace skarvel::backend::store {

// Applies every migration newer than the database's version; returns the version reached.
int Migrate(Database& db);
int SchemaVersion(Connection& c);

struct Profile {
    int64_t id = 0;  // the player's number (playerId on the wire)
    std::string uuid, invite, nick, country;
    int64_t jams = 0, coins = 0;
    int64_t coinDoublerUntil = 0;
    std::optional<std::string> offeredGift;
    bool deviceFromReset = false;  // BoundProfile: the device was handed out by a reset and not used yet
};

struct Score {
    double progress = 0;
    bool completed = false;
    int64_t distance = 0;
    double time = 0;
};

struct Vehicle {
    std::string id;
    std::array<int64_t, 4> upgrades{1, 1, 1, 1};
};

struct State {
    int64_t jams = 0, coins = 0;
    std::vector<Vehicle> vehicles;                       // in the order they were added
    std::vector<std::pair<std::string, Score>> scores;  // by level identifier
};

// Profiles and devices.
std::optional<Profile> ProfileByUuid(Connection& c, const std::string& uuid, bool forUpdate = false);
std::optional<Profile> ProfileById(Connection& c, int64_t id, bool forUpdate = false);
// Inserts a profile; nullopt when the uuid or the invite code is already taken.
std::optional<Profile> CreateProfile(Connection& c, const std::string& uuid, const std::string& invite,
                                     const std::string& nickPrefix, const std::string& country, int64_t jams,
                                     int64_t coins, int64_t now);
// The profile named by uuid when `device` is bound to it.
std::optional<Profile> BoundProfile(Connection& c, const std::string& uuid, const std::string& device,
                                    bool forUpdate = false);
std::optional<int64_t> DeviceOwner(Connection& c, const std::string& device);
// Binds the device to the profile unless it already belongs to one; returns the owner afterwards.
int64_t BindDevice(Connection& c, const std::string& device, int64_t player, int64_t now);
void UnbindDevice(Connection& c, const std::string& device);
// A device handed out by a reset requested from `replaces`. The requesting device stays bound
// until the new one is first used (ConfirmDevice); of the handed-out devices not used yet,
// only the newest `keep` stay bound.
void BindResetDevice(Connection& c, const std::string& device, const std::string& replaces, int64_t player,
                     int64_t now, int keep);
// The device's first use after a reset: its predecessor, and the other devices handed out for
// that predecessor, are unbound. Does nothing for a device not handed out by a reset.
void ConfirmDevice(Connection& c, const std::string& device);
std::vector<std::string> DevicesOf(Connection& c, int64_t player);
void SetPush(Connection& c, const std::string& device, const std::string& service, const std::string& token);
std::optional<std::pair<std::string, std::string>> Push(Connection& c, const std::string& device);
void SetOfferedGift(Connection& c, int64_t player, const std::optional<std::string>& gift);
void SetCoinDoubler(Connection& c, int64_t player, int64_t until);

// Answers of requests the client may send twice, by the request id it sends with them.
struct StoredAnswer {
    std::string path;
    int64_t status = 0;
    std::string answer;
};
// Claims the id for this player; nullopt when it is new (the caller then applies the request
// and stores its answer with SetAnswer), else what was answered (or is being answered) before.
// Waits for a concurrent holder of the same id on engines with row locks.
std::optional<StoredAnswer> ClaimRequest(Connection& c, int64_t player, const std::string& id, const std::string& path,
                                         int64_t now);
// Stores the answer and forgets the player's ids older than `maxAge` seconds or beyond the newest `keep`.
void SetAnswer(Connection& c, int64_t player, const std::string& id, int64_t status, const std::string& answer,
               int64_t now, int64_t maxAge, int keep);

// Gems of friend rewards a player collected on one day (days since 1970).
int64_t RewardsOnDay(Connection& c, int64_t player, int64_t day);
void AddRewardsOnDay(Connection& c, int64_t player, int64_t day, int64_t gems);

// Linked login accounts.
std::optional<int64_t> AccountOwner(Connection& c, const std::string& provider, const std::string& account);
void LinkAccount(Connection& c, const std::string& provider, const std::string& account, int64_t player);
std::vector<std::pair<std::string, std::string>> Accounts(Connection& c, int64_t player);

// The mirror of the player's state. Scores include the player's best rides.
State LoadState(Connection& c, int64_t player);
void ReplaceState(Connection& c, int64_t player, const State& s);
// Adds (or with negative amounts takes) gems and coins; false when a balance would drop below 0.
bool AddBalance(Connection& c, int64_t player, int64_t jams, int64_t coins);
std::optional<Vehicle> VehicleOf(Connection& c, int64_t player, const std::string& vehicle);
void SetVehicle(Connection& c, int64_t player, const Vehicle& v);
// The better of the copied score and the player's best ride on the level.
std::optional<Score> ScoreOf(Connection& c, int64_t player, const std::string& level);
void SetScore(Connection& c, int64_t player, const std::string& level, const Score& s);
// Levels with a copied score (without the best rides'), in no particular order.
std::vector<std::string> ScoredLevels(Connection& c, int64_t player);

// Rides and best rides.
struct Ride {
    std::string uuid;
    int64_t player = 0;
    std::string world, level, vehicle, upgrades, reason;
    double progress = 0;
    bool completed = false;
    int64_t distance = 0;
    double time = 0;
    int64_t coins = 0, timestamp = 0, receivedAt = 0;
};
bool InsertRide(Connection& c, const Ride& r);  // false when the uuid is already stored
std::optional<Ride> RideByUuid(Connection& c, const std::string& uuid);
int64_t RideCount(Connection& c);

struct Best {
    int64_t player = 0;
    std::string level, ride, vehicle, country;
    int64_t distance = 0;
    double time = 0, progress = 0;
    bool finished = false;
    int64_t seq = 0;
};
std::optional<Best> BestOf(Connection& c, int64_t player, const std::string& level);
std::vector<Best> BestsOf(Connection& c, int64_t player);
// Writes the player's best of the level and stamps it with the level's next change number.
// Changes of one level are serialised on its counter row, so their numbers commit in order.
// Unless `force`, an existing best is only replaced by a better one; returns whether it was written.
// Sets b.seq to the change number taken.
bool SetBest(Connection& c, Best& b, bool force = false);
// Stamps the player's best of the level with a new change number (its ghost arrived).
void TouchBest(Connection& c, int64_t player, const std::string& level);
// Marks every best of the player as removed (a change with distance -1).
void RemoveBests(Connection& c, int64_t player);

struct BestChange {
    int64_t player = 0, distance = 0, seq = 0;
    double time = 0;
    std::string country;
    // What a board row shows, so boards need no query per row.
    std::string nick, vehicle, ride;
    double progress = 0;
    bool finished = false, hasGhost = false;
};
std::vector<BestChange> ChangesSince(Connection& c, const std::string& level, int64_t seq);

struct BoardRow {
    int64_t player = 0;
    std::string nick, vehicle, ride;
    int64_t distance = 0, seq = 0;
    double time = 0, progress = 0;
    bool finished = false, hasGhost = false;
    std::string verification;  // the state of its ghost check; empty when it never had one
};
// The player's and their friends' bests on the level, best first; failed rides only the
// player's own.
std::vector<BoardRow> FriendRows(Connection& c, const std::string& level, int64_t player, int limit);
// A level's board (country empty: the global one) read straight from the store, for before its
// in-memory order is loaded: the first rows, the player's entry and the rows right above it
// (nearest first), with competition ranks.
struct RankedRow {
    BoardRow row;
    int64_t rank = 0;
};
struct RankedBoard {
    std::vector<RankedRow> top;
    std::optional<RankedRow> own;
    std::vector<RankedRow> above;
};
RankedBoard RankedFromStore(Connection& c, const std::string& level, const std::string& country, int64_t player,
                            int topRows, int aboveRows);
std::optional<int64_t> RankFromStore(Connection& c, const std::string& level, const std::string& country,
                                     int64_t player);

// Ghost files of rides, byte-exact.
bool PutGhost(Connection& c, const std::string& ride, const std::string& bytes, int64_t now);
std::optional<std::string> Ghost(Connection& c, const std::string& ride);

// How a best ride's ghost was checked. States: "pending" (ghost wanted, not yet ranked),
// "passed", "failed" (reason says why; never ranked), "unchecked" (ranked without a ghost),
// "replaced" (a better ride came before its ghost).
struct Verification {
    std::string ride;
    int64_t player = 0;
    std::string level, state, reason;
    int64_t at = 0;  // when the state was set (Unix seconds)
};
void SetVerification(Connection& c, const Verification& v);
// A pending ride that is no longer the best waits for nothing.
void SupersedeVerification(Connection& c, const std::string& ride);
// Forgets the ride's check (one set for a ride that did not become the best after all).
void DropVerification(Connection& c, const std::string& ride);
std::optional<Verification> VerificationOf(Connection& c, const std::string& ride);
// Rows in `state` set at or before `before`, oldest first; an empty level means every level.
std::vector<Verification> Verifications(Connection& c, const std::string& state, const std::string& level,
                                        int64_t before, int limit);

// Friends (both directions are stored) and their rewards.
std::optional<int64_t> InviteOwner(Connection& c, const std::string& invite);
bool LinkFriends(Connection& c, int64_t a, int64_t b, int64_t now);  // false when already friends
struct FriendInfo {
    int64_t player = 0;
    std::string invite, nick;
    int64_t vehicles = 0, scores = 0, claimed = 0;
};
std::vector<FriendInfo> Friends(Connection& c, int64_t player);
std::optional<FriendInfo> Friend(Connection& c, int64_t player, const std::string& invite);
// Moves the claimed amount from `from` to `to`; false when another claim got there first.
bool ClaimReward(Connection& c, int64_t player, int64_t friendId, int64_t from, int64_t to);

// One-shot items (gifts, update notes, messages) handed to a player.
bool MarkHandedOut(Connection& c, int64_t player, const std::string& kind, const std::string& item, int64_t now);
bool HandedOut(Connection& c, int64_t player, const std::string& kind, const std::string& item);

// Logs.
bool InsertEvent(Connection& c, const std::string& uuid, int64_t player, const std::string& event, int64_t value,
                 const std::string& data, int64_t now);
void InsertAppLink(Connection& c, int64_t player, const std::string& url, int64_t now);

}  // namespace skarvel::backend::store
