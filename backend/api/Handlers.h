#pragma once
// The handlers the route table names, by domain, and the pieces of an answer one domain builds
// for another. Each handler answers one route; path segments come in `params`.
#include "backend/api/Exchange.h"
#include "backend/api/Router.h"

namespace skarvel::backend::api {

// Accounts.cpp: profiles and their devices.
Response HandleStart(Exchange& x, const PathParams& params);
Response HandleRefresh(Exchange& x, const PathParams& params);
Response HandleAuth(Exchange& x, const PathParams& params);
Response HandleDeferredAppLink(Exchange& x, const PathParams& params);
Response HandleReset(Exchange& x, const PathParams& params);

// Rides.cpp: rides and leaderboards.
Response HandleRide(Exchange& x, const PathParams& params);
Response HandleLeaderboard(Exchange& x, const PathParams& params);
// Adds "levels" after the transaction has committed, so the boards can be synced.
void AddLevels(Exchange& x, ojson& o, const st::Profile& p);
// The same inside the caller's transaction, for a player without a best ride (no board to bring
// up to date first, which must wait for the commit); false, adding nothing, for one with bests.
bool AddLevelsWithoutBests(Exchange& x, Connection& c, ojson& o, const st::Profile& p);
// The level's board changes after `since`, as the in-memory boards take them.
std::vector<ranking::Change> BoardChanges(Connection& c, const std::string& level, int64_t since);

// Ghosts.cpp: ghost uploads and downloads, avatar pictures.
Response HandleGhostUpload(Exchange& x, const PathParams& params);
Response HandleGhostDownload(Exchange& x, const PathParams& params);
Response HandleAvatar(Exchange& x, const PathParams& params);

// Friends.cpp
Response HandleFriendReward(Exchange& x, const PathParams& params);
ojson FriendsJson(Exchange& x, Connection& c, int64_t player);
// Links the player with the owner of the invite in an app link ("/i/<code>").
void LinkByUrl(Exchange& x, Connection& c, const st::Profile& p, const std::string& url);

// Purchases.cpp: purchases, balances, gifts and the other one-shot items.
Response HandleBuy(Exchange& x, const PathParams& params);
Response HandleState(Exchange& x, const PathParams& params);
Response HandleGift(Exchange& x, const PathParams& params);
st::State ParseState(Exchange& x, const json& j);
ojson StateJson(const st::State& state);
st::State InitialState(Exchange& x);
// Update notes and messages go out once each: marked when they are put into an answer.
void OneShots(Exchange& x, Connection& c, int64_t player, ojson& out);
// The gift on offer stays on offer until the client consumes it.
ojson GiftJson(Exchange& x, Connection& c, st::Profile& p);

// Events.cpp: reported events and push registrations.
Response HandleEvent(Exchange& x, const PathParams& params);
Response HandleRegisterDevice(Exchange& x, const PathParams& params);

// Health.cpp
Response HandleHealth(Exchange& x, const PathParams& params);

}  // namespace skarvel::backend::api
