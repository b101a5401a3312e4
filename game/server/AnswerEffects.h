#pragma once
// The one place where what the server answered changes the game: the profile, the remote
// configuration, linked accounts, the restored state, level prices and ranks, friends,
// one-shot items, leaderboards and the ghosts they offer. The readers beside it
// (EnvelopeReader, LeaderboardReader, StartReader) only read.
//
// Each Apply applies what its record holds in order, then throws ReadError when the record
// names a fault, so the answer's handling ends where the reading did.
#include <string>

#include "game/server/EnvelopeReader.h"
#include "game/server/LeaderboardReader.h"
#include "game/server/StartReader.h"

namespace skarvel {

class ServerManager;

class AnswerEffects {
public:
    static void Apply(ServerManager& server, const Envelope& envelope);
    static void Apply(const StateAnswer& state);
    static void Apply(ServerManager& server, const LeaderboardAnswer& answer);
    // True when the server asked for the ride's ghost.
    static bool Apply(ServerManager& server, const RideAnswer& answer);
    static void Apply(ServerManager& server, const StartAnswer& answer);

    // Reads and applies an answer's envelope.
    static void ApplyEnvelope(ServerManager& server, const nlohmann::ordered_json& answer);
};

}  // namespace skarvel
