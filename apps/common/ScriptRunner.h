#pragma once
// A scripted player: one line at a time ("wait 2", "key press Right", "tap Canvas/Menu/Play",
// "expect Title text Hello", ...) drives the running game on the virtual clock and checks what
// it shows. skarvel-sim script runs files of these lines; tests call Run() directly.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Object.h"

namespace skarvel {

class GLDevice;
class LevelManager;

// One parsed line. verb is "wait", "until", "key", "joy", "tap", "press", "release", "shot",
// "expect" or "dump"; args are the words after it (a text to expect keeps its spaces as one).
// "until scene NAME [S]" and "expect scene NAME" look at the active scene.
struct ScriptCommand {
    std::string verb;
    std::vector<std::string> args;
    double seconds = 0;  // wait: how long; until: the time-out
};

struct ScriptResult {
    bool ok = true;
    bool syntaxError = false;  // the line could not be read (nothing ran)
    bool skipped = false;      // blank or a comment
    std::string error;
    // {"line", "cmd", "ok", ...} as the script command prints it.
    nlohmann::ordered_json json;
};

class ScriptRunner {
public:
    struct Options {
        double frameSeconds = 1.0 / 60.0;
        // Relative picture paths of shot are taken from here (empty: the current folder).
        std::string baseDir;
        // Draws the pictures for shot; none: shot fails.
        GLDevice* device = nullptr;
    };

    ScriptRunner() : ScriptRunner(Options{}) {}
    explicit ScriptRunner(Options options);
    ~ScriptRunner();

    // Reads one line; none with *error empty for a blank line or a comment, none with *error
    // set for a line that is not a command.
    static std::optional<ScriptCommand> Parse(const std::string& line, std::string* error);

    // Parses and runs one line. `lineNumber` only goes into the result's JSON.
    ScriptResult Run(const std::string& line, int lineNumber = 0);

    // The ride `expect ride meters` looks at (the script command sets the one it started). Once
    // it is gone (a restart, the next level), the ride controller running then.
    void SetRide(LevelManager* ride);
    // No ride yet: the ones the game starts later (the loading screen's, the menu's) are followed.
    void FollowRides() { followRide_ = true; }
    // Runs after each frame the script advances (for the program's own bookkeeping).
    void SetAfterFrame(std::function<void()> f) { afterFrame_ = std::move(f); }

    // Game seconds the script has advanced so far.
    double seconds() const { return frames_ * options_.frameSeconds; }
    // {"commands", "failed", "scene", "seconds"} (and "meters" with a ride).
    nlohmann::ordered_json Summary() const;

    // What a UI object shows as its text: a TextTarget, TextMesh or UI label; none without.
    static std::optional<std::string> TextOf(const Object* o);
    // The visible UI objects: name, path, rect, visible, interactable and text when there is one.
    static nlohmann::ordered_json DumpUi();

private:
    bool Execute(const ScriptCommand& c, nlohmann::ordered_json& out, std::string& error);
    bool Tap(const std::string& name, bool down, bool up, nlohmann::ordered_json& out, std::string& error);
    bool Key(const std::vector<std::string>& args, bool joystick, std::string& error);
    bool Shot(const std::string& file, nlohmann::ordered_json& out, std::string& error);
    bool Expect(const ScriptCommand& c, nlohmann::ordered_json& out, std::string& error);
    void Frame();

    Options options_;
    long frames_ = 0;
    int commands_ = 0, failed_ = 0;
    LevelManager* CurrentRide() const;

    mutable Ref<LevelManager> ride_;
    bool followRide_ = false;  // a ride was given: follow it to the next one
    bool holding_ = false;  // the pointer is down (press without release yet)
    std::function<void()> afterFrame_;
};

}  // namespace skarvel
