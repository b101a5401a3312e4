#pragma once
// The server client around one headless ride (skarvel-sim ride --server URL): the start
// request first, then the level's leaderboard as the level screen fetches it (so that a ghost it
// offers lands in the ghost store and is raced), then, after the ride, its report and the ghost
// upload. Each step runs frames on the virtual clock until its answers are in.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace skarvel {

class RideServerSession {
public:
    RideServerSession();
    ~RideServerSession();

    // Starts the game as the loading screen does, against `url`, and waits for the start request. Call after
    // Engine::Reset and before the level loads. `scope` becomes the preferred board scope.
    void Start(const std::string& url, const std::string& scope);
    // Fetches the level's board and any ghost it offers into the ghost store.
    void FetchLeaderboard(const std::string& level);
    // After the ride has ended: waits for the ride's answer and the ghost upload.
    void FinishRide(const std::string& level);
    // The nick of the ghost raced (after the level loaded), for the report.
    void NoteGhost(const std::string& nick);

    // Why the start request got no usable answer; empty once it was answered.
    std::string Failure() const;

    // {"started", "reason" (when not started), "rideSent", "ghostUploaded", "leaderboardRows", ...}
    nlohmann::ordered_json Report() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace skarvel
