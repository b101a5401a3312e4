#pragma once
// What the loading screen does before the first ride, for the windowed game and the headless
// simulator alike: the server client from its template, push registration, the game manager
// (which loads the profile) and the start request; then the level the player starts in.
#include <string>

namespace skarvel {

class Intro;

class GameStart {
public:
    // Creates the server client for `endpoint` (empty: the "server.endpoint" setting), initialises
    // push registration, creates the game manager and sends the start request. Call after
    // Engine::Reset; frames must then run until Done(). Every finished server request is logged.
    static void Begin(const std::string& endpoint = "");
    // Start-up through the loading screen instead: loads the scene "Intro", whose routine creates
    // the server client for `endpoint` (empty: the "server.endpoint" setting; with `useServer`
    // false, or an address that cannot be a server's, there is none and the game plays offline),
    // the managers and the start request, then goes on to the menu or the first level. Call after
    // Engine::Reset and then Watch() after every frame. Null when the game has no such scene.
    static Intro* OpenIntro(const std::string& endpoint = "", bool useServer = true);
    // Follows the server client the intro made: every finished request is logged, and Done(),
    // Started() and Failure() report on its start request.
    static void Watch();

    // The start request has completed, answered or not, and nothing it started is still out.
    static bool Done();
    // Whether the start request was answered with a readable answer.
    static bool Started();
    // Why it was not (empty while it is out or once it was answered): an address that is not an
    // http or https URL, the network error, the HTTP status, or an answer that could not be read.
    static std::string Failure();

    // The level a player starts in while there are no menus: a player who has not completed the
    // first level starts there, a returning player in the level played last (remembered by
    // NoteLevel), else in the first level not completed yet.
    static std::string StartLevel();
    static void NoteLevel(const std::string& level);

    // Requests still on their way (for leaving without dropping a ride's report).
    static int PendingRequests();

    // Why `url` cannot be a server address; empty when it can.
    static std::string CheckUrl(const std::string& url);
};

}  // namespace skarvel
