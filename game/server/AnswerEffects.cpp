#include "game/server/AnswerEffects.h"

#include <memory>

#include "engine/core/Log.h"
#include "game/core/GameManager.h"
#include "game/core/Identifier.h"
#include "game/ghosts/GhostManager.h"
#include "game/server/JsonReading.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
void Fail(const std::string& error) {
    if (!error.empty()) throw ReadError(error);
}
}  // namespace

void AnswerEffects::ApplyEnvelope(ServerManager& server, const nlohmann::ordered_json& answer) {
    std::set<std::string> scored;
    for (const auto& [level, score] : GameManager::bestScores()) scored.insert(level);
    Apply(server, EnvelopeReader::Read(answer, scored));
}

void AnswerEffects::Apply(ServerManager& server, const Envelope& e) {
    // 1. profile
    if (const auto& p = e.profile) {
        if (p->uuid) GameManager::SetPlayerUuid(*p->uuid);
        if (p->playerId) GameManager::SetPlayerId(*p->playerId);
        if (p->invite) GameManager::SetInvite(*p->invite);
        if (p->nick) GameManager::SetNick(*p->nick);
        if (p->country) GameManager::SetPlayerCountry(*p->country);
        if (p->coinDoublerValid) GameManager::SetCoinDoublerValidTimestamp(*p->coinDoublerValid);
        if (!p->complete) Fail(e.error);
        GameManager::Save();
    }

    // 2. configuration: in memory first, then the cache file whether or not a key matched
    if (e.configuration) {
        std::string err;
        if (!server._remoteConfiguration.Apply(*e.configuration, &err)) Fail("configuration: " + err);
        if (!server.WriteRemoteConfiguration(&err)) Fail("configuration file: " + err);
    }

    // 3. accounts
    if (e.accounts) server._accounts = *e.accounts;

    // 4. state
    if (e.state) Apply(*e.state);

    // 5. levels: without a state the ranks of scored levels; prices in every case
    if (const auto& l = e.levels) {
        if (!e.state) {
            auto scores = GameManager::bestScores();
            for (const auto& [level, rank] : l->ranks) {
                if (auto it = scores.find(level); it != scores.end()) {
                    it->second.Rank = rank.first;
                    it->second.Flag = rank.second;
                }
            }
            GameManager::SetBestScores(scores);
        }
        GameManager::SetLevelPrices(l->prices);
    }

    // 6. friends; 7., 8. one-shot items
    if (e.friends) server.friends = *e.friends;
    if (e.update) server.update = *e.update;
    if (e.message) server.message = *e.message;
    Fail(e.error);
}

void AnswerEffects::Apply(const StateAnswer& state) {
    // 1. balances
    if (state.jams) GameManager::SetGems(*state.jams);
    if (state.coins) GameManager::SetCoins(*state.coins);
    // 2. best scores
    if (state.scores) GameManager::SetBestScores(*state.scores);
    // 3. vehicles and their upgrade levels
    std::vector<std::string> unlocked;
    for (const auto& [vehicle, levels] : state.vehicles) {
        unlocked.push_back(vehicle);
        for (size_t kind = 0; kind < levels.size(); ++kind) {
            GameManager::SetAvailableUpgradeLevel(vehicle, int(kind), levels[kind]);
            GameManager::SetUpgradeLevel(vehicle, int(kind), levels[kind], false);
        }
    }
    if (!state.complete) Fail(state.error.empty() ? std::string("the state was not read") : state.error);
    // 4. the list, with the free vehicle, saved
    GameManager::SetUnlockedVehicles(unlocked);
    GameManager::CheckVehicles();
    GameManager::Save();
}

void AnswerEffects::Apply(ServerManager& server, const LeaderboardAnswer& a) {
    // The player's own rank, when the player has a score on that level.
    if (a.rank) {
        auto& scores = GameManager::instance().playerData.bestScores;
        if (auto it = scores.find(a.board.level); it != scores.end()) {
            it->second.Rank = a.rank->rank;
            it->second.Flag = a.rank->flag;
            GameManager::StateChanged();
        }
    }
    // A ghost to race: its level names the ghost's files, so a name that is not a plain
    // identifier refuses this ghost only; the board itself is still good.
    bool ghost = false;
    if (a.ghost) {
        ghost = Identifier::IsValid(a.ghost->level.value_or(""));
        if (ghost)
            GhostManager::AddMetadata(*a.ghost);
        else
            Log::Error("Server leaderboard: ghost refused, its level is not a valid identifier");
    }
    Fail(a.error);
    auto board = std::make_shared<Leaderboard>(a.board);
    if (ghost && a.ghost->level == board->level) board->ghost = *a.ghost;
    server.CacheLoaderboard(board);
}

bool AnswerEffects::Apply(ServerManager& server, const RideAnswer& a) {
    if (!a.leaderboard) Fail(a.error);
    Apply(server, *a.leaderboard);
    Fail(a.error);
    return a.upload;
}

void AnswerEffects::Apply(ServerManager& server, const StartAnswer& a) {
    Fail(a.error);
    server._gift = a.gift;
}

}  // namespace skarvel
