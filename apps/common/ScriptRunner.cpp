/*
 * Plays a line-based script against the running game and reports each command as a JSON object.
 * Run hands a line to Parse, which checks its form, and then to Execute, which carries it out by
 * injecting input, stepping the engine and querying the UI or the ride. Game time passes only
 * while a command steps frames, so what a command sees depends on the ones before it. The held
 * pointer, the ride being followed and the counters behind Summary carry over from line to line.
 */
#include "apps/common/ScriptRunner.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiQuery.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits at runs of whitespace. A blank line gives an empty list, which Parse takes as a line to
// skip.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        // Trailing blanks bring i to the end with j equal to it; without this check an empty word
        // would be added and counted as an argument.
        if (j > i) w.push_back(s.substr(i, j - i));
        i = j;
    }
    return w;
}

// The rest of `line` after its first `n` words, as written (for texts with spaces).
std::string AfterWords(const std::string& line, int n) {
    // Only the blanks around the rest are dropped. With n = 3, "expect Title text  Two  words "
    // gives "Two  words" with both inner spaces kept; with n = 0 the whole line comes back
    // trimmed, as Run reports it.
    size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t end = line.size();
    while (end > i && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
    return line.substr(i, end - i);
}

// Reads a number from 0 to 86400 that fills the whole text. Parse also uses it for the metres of
// "expect ride", so the same limits hold there.
std::optional<double> Seconds(const std::string& text) {
    try {
        size_t used = 0;
        double v = std::stod(text, &used);
        // "1.5s" stops after 3 of its 4 characters and is refused. Writing !(v >= 0) instead of v
        // < 0 also turns away NaN, for which every comparison is false.
        if (used != text.size() || !(v >= 0) || v > 86400) return std::nullopt;
        return v;
    } catch (...) {
        // stod throws for text that is no number, such as "abc", and for values out of a double's
        // range, such as "1e999".
        return std::nullopt;
    }
}

// Key names as SDL writes them ("Right", "Left Shift", "Return"), and the engine's own ("RightArrow").
KeyCode KeyOf(const std::string& name) {
    // Names here must be in lower case, because the lookup compares them with the lowered input.
    static const std::pair<const char*, KeyCode> table[] = {
        {"right", KeyCode::RightArrow},   {"left", KeyCode::LeftArrow},     {"up", KeyCode::UpArrow},
        {"down", KeyCode::DownArrow},     {"escape", KeyCode::Escape},      {"return", KeyCode::Return},
        {"enter", KeyCode::Return},       {"space", KeyCode::Space},        {"tab", KeyCode::Tab},
        {"backspace", KeyCode::Backspace}, {"delete", KeyCode::Delete},     {"left shift", KeyCode::LeftShift},
        {"right shift", KeyCode::RightShift}, {"left ctrl", KeyCode::LeftControl},
        {"right ctrl", KeyCode::RightControl}, {"left alt", KeyCode::LeftAlt}, {"right alt", KeyCode::RightAlt},
        {"menu", KeyCode::Menu},
    };
    const std::string l = Lower(name);
    for (auto& [n, k] : table)
        if (l == n) return k;
    // Counts on the letters having consecutive key codes: "d" becomes A + 3. The digits below work
    // the same way from Alpha0.
    if (l.size() == 1 && l[0] >= 'a' && l[0] <= 'z') return KeyCode(int(KeyCode::A) + (l[0] - 'a'));
    if (l.size() == 1 && l[0] >= '0' && l[0] <= '9') return KeyCode(int(KeyCode::Alpha0) + (l[0] - '0'));
    if (l.size() >= 2 && l[0] == 'f') {
        int n = 0;
        // A character that is no digit makes n 99, so "fx1" ends at 991, outside 1 to 12, and
        // falls through to the engine's lookup. A lone "f" was already taken as a letter above.
        for (size_t i = 1; i < l.size(); ++i) n = std::isdigit(static_cast<unsigned char>(l[i])) ? n * 10 + (l[i] - '0') : 99;
        if (n >= 1 && n <= 12) return KeyCode(int(KeyCode::F1) + n - 1);
    }
    // The engine's lookup gets the name as written, not lowered. Parse and Key both treat a result
    // of None as an unknown key.
    return KeyFromName(name);
}

Json RectJson(const Rect& r) {
    // Widened to double before rounding, so that 12.34 is written as 12.3; a float 12.3 would show
    // its binary error in the JSON.
    auto c = [](float v) { return std::round(double(v) * 10.0) / 10.0; };
    return Json{{"x", c(r.x)}, {"y", c(r.y)}, {"w", c(r.width)}, {"h", c(r.height)}};
}

// An object counts as being under itself, and a null o is under nothing. Tap relies on the first:
// a hit on the button itself is as good as one on its label.
bool IsUnder(const Object* o, const Object* ancestor) {
    for (const Object* p = o; p; p = p->transform().parent() ? p->transform().parent()->object() : nullptr)
        if (p == ancestor) return true;
    return false;
}

// Adds entries to one flat array, parents before children. An inactive object ends the walk for
// its whole branch, while an active one that is merely not visible or has no RectTransform is left
// out but still has its children visited.
void DumpTree(const Object* o, Json& out) {
    if (!o->activeInHierarchy()) return;
    if (o->GetComponent<RectTransform>() && UiQuery::Visible(o)) {
        Json e;
        e["name"] = o->name;
        e["path"] = UiQuery::PathOf(o);
        e["rect"] = RectJson(UiQuery::ScreenRect(o));
        e["visible"] = true;
        e["interactable"] = UiQuery::Interactable(o);
        if (auto t = ScriptRunner::TextOf(o)) e["text"] = *t;
        out.push_back(std::move(e));
    }
    for (Transform* ch : o->transform().children()) DumpTree(ch->object(), out);
}

// Shown in the error for an unknown verb. It is plain text apart from the parser, so a change to
// the commands in Parse has to be made here too.
constexpr const char* kSyntax =
    "commands: wait S | until NAME visible|hidden [S] | until scene NAME [S] | key down|up|press KEY | "
    "joy down|up|press N | tap NAME | press NAME | release NAME | shot FILE.png | "
    "expect NAME visible|hidden|interactable|text TEXT | expect ride meters >|< N | expect scene NAME | dump";

}  // namespace

ScriptRunner::ScriptRunner(Options options) : options_(std::move(options)) {}
ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::SetRide(LevelManager* ride) {
    ride_ = Ref<LevelManager>(ride);
    // Passing null also ends the following: CurrentRide then returns null instead of searching for
    // a ride.
    followRide_ = ride != nullptr;
}

LevelManager* ScriptRunner::CurrentRide() const {
    // A restart or the next level loads a new ride controller in place of the one given.
    if (!ride_ && followRide_) ride_ = Ref<LevelManager>(FindObjectOfType<LevelManager>());
    return ride_.get();
}

// Has three outcomes: a command; nothing with *error empty, for a blank line or a # comment; and
// nothing with *error set, for a syntax error. Run tells the last two apart by the error text
// alone, so each refusal needs a message. The error pointer must not be null. Nothing in the game
// is touched here.
std::optional<ScriptCommand> ScriptRunner::Parse(const std::string& line, std::string* error) {
    error->clear();
    auto w = Words(line);
    if (w.empty() || w[0][0] == '#') return std::nullopt;
    ScriptCommand c;
    c.verb = w[0];
    auto fail = [&](const std::string& why) {
        *error = why;
        return std::nullopt;
    };
    // Counts the arguments without the verb, so w[n] is the last word.
    const size_t n = w.size() - 1;
    if (c.verb == "wait") {
        if (n != 1) return fail("wait takes one number of seconds");
        auto s = Seconds(w[1]);
        if (!s) return fail("wait takes seconds from 0 to 86400 (got '" + w[1] + "')");
        c.seconds = *s;
    } else if (c.verb == "until" && n >= 2 && w[1] == "scene" && w[2] != "visible" && w[2] != "hidden") {
        if (n > 3) return fail("until scene takes NAME [SECONDS]");
        // A time-out left out means 30 seconds of game time, counted in frames by Execute, not in
        // real time.
        c.seconds = 30;
        if (n == 3) {
            auto s = Seconds(w[3]);
            if (!s) return fail("until takes a time-out in seconds from 0 to 86400 (got '" + w[3] + "')");
            c.seconds = *s;
        }
        c.args = {"scene", w[2]};
        return c;
    } else if (c.verb == "until") {
        if (n < 2 || n > 3 || (w[2] != "visible" && w[2] != "hidden"))
            return fail("until takes NAME visible|hidden [SECONDS]");
        c.seconds = 30;
        if (n == 3) {
            auto s = Seconds(w[3]);
            if (!s) return fail("until takes a time-out in seconds from 0 to 86400 (got '" + w[3] + "')");
            c.seconds = *s;
        }
    } else if (c.verb == "key" || c.verb == "joy") {
        if (n < 2 || (w[1] != "down" && w[1] != "up" && w[1] != "press"))
            return fail(c.verb + " takes down|up|press and a " + (c.verb == "key" ? "key name" : "button number"));
        // Key names may have a space ("Left Shift").
        std::string name = AfterWords(line, 2);
        if (c.verb == "key" && KeyOf(name) == KeyCode::None) return fail("unknown key '" + name + "'");
        // Exactly one digit, because Key reads only the first character: "10" would otherwise
        // press button 1.
        if (c.verb == "joy" && (name.size() != 1 || !std::isdigit(static_cast<unsigned char>(name[0]))))
            return fail("joy takes a button number from 0 to 9 (got '" + name + "')");
        // The name stays one argument even with a space in it: "key press Left Shift" gives
        // "press" and "Left Shift".
        c.args = {w[1], name};
        return c;
    } else if (c.verb == "tap" || c.verb == "press" || c.verb == "release") {
        if (n != 1) return fail(c.verb + " takes one UI object name or path");
    } else if (c.verb == "shot") {
        if (n != 1) return fail("shot takes one file name");
        // Checked before the command runs, since Shot uses the format of this same name without
        // testing it again.
        if (!Image::FormatOf(w[1])) return fail("shot writes a .png, .jpg or .jpeg file (got '" + w[1] + "')");
    } else if (c.verb == "expect") {
        if (n >= 1 && w[1] == "ride") {
            // Every "expect ride" line must have this form, so an object called just "ride" cannot
            // be checked by that name. "expect ride meters > 100" keeps "ride", "meters" and ">"
            // as arguments and carries the 100 in seconds.
            if (n != 4 || w[2] != "meters" || (w[3] != ">" && w[3] != "<") || !Seconds(w[4]))
                return fail("expect ride takes meters >|< N");
            c.seconds = *Seconds(w[4]);
            c.args = {w[1], w[2], w[3]};
            return c;
        }
        if (n == 2 && w[1] == "scene" && w[2] != "visible" && w[2] != "hidden" && w[2] != "interactable") {
            c.args = {"scene", w[2]};
            return c;
        }
        if (n < 2) return fail("expect takes NAME visible|hidden|interactable|text TEXT");
        const std::string& what = w[2];
        if (what == "text") {
            // Taken from the line rather than from the words, so runs of spaces inside the text
            // survive. With nothing after "text" the expected text is empty.
            c.args = {w[1], what, AfterWords(line, 3)};
            return c;
        }
        if (n != 2 || (what != "visible" && what != "hidden" && what != "interactable"))
            return fail("expect takes NAME visible|hidden|interactable|text TEXT");
    } else if (c.verb == "dump") {
        if (n != 0) return fail("dump takes nothing");
    } else {
        return fail("unknown command '" + c.verb + "' (" + kSyntax + ")");
    }
    // Reached by verbs that did not return above, with every word kept. "until Play visible 10"
    // therefore has "10" as a third argument as well, though Execute takes the time-out from
    // seconds.
    c.args.assign(w.begin() + 1, w.end());
    return c;
}

// One step of game time, shared by waits, keys and taps. The callback runs after the engine's
// frame and after the count has gone up. Shot calls the engine directly, so its extra frame is
// neither counted nor followed by the callback.
void ScriptRunner::Frame() {
    Engine::Frame(options_.frameSeconds);
    ++frames_;
    if (afterFrame_) afterFrame_();
}

namespace {
// Empty when no scene is active, so callers can compare and print it without a null check.
std::string ActiveSceneName() {
    Scene* scene = SceneManager::GetActiveScene();
    return scene ? scene->name() : std::string();
}
}  // namespace

// Runs one line and returns its result. A skipped line is ok and has no JSON; a syntax error has
// JSON with the message but no time, since nothing was run.
ScriptResult ScriptRunner::Run(const std::string& line, int lineNumber) {
    ScriptResult r;
    std::string error;
    auto c = Parse(line, &error);
    if (!c) {
        r.skipped = error.empty();
        r.ok = r.skipped;
        r.syntaxError = !r.skipped;
        r.error = error;
        if (r.syntaxError) r.json = Json{{"line", lineNumber}, {"cmd", AfterWords(line, 0)}, {"ok", false}, {"error", error}};
        return r;
    }
    r.json["line"] = lineNumber;
    r.json["cmd"] = AfterWords(line, 0);
    Json extra = Json::object();
    // Lines that were skipped or not understood have returned by now, so the counts in Summary
    // cover only commands that were carried out.
    ++commands_;
    r.ok = Execute(*c, extra, error);
    r.json["ok"] = r.ok;
    if (!r.ok) {
        ++failed_;
        r.error = error;
        r.json["error"] = error;
    }
    // Details go in on failure too, such as what covered a button. They follow ok and error
    // because this JSON type keeps the order of insertion.
    for (auto& [k, v] : extra.items()) r.json[k] = v;
    r.json["time"] = std::round(seconds() * 100.0) / 100.0;  // game seconds once it is done
    return r;
}

bool ScriptRunner::Execute(const ScriptCommand& c, Json& out, std::string& error) {
    if (c.verb == "wait") {
        // Rounded to the nearest whole frame: at 0.02 s a frame, "wait 1" runs 50 frames and "wait
        // 0.005" runs none. The frame length must be above zero, here and in the time-outs below.
        const long n = std::lround(c.seconds / options_.frameSeconds);
        for (long i = 0; i < n; ++i) Frame();
        return true;
    }
    if (c.verb == "until" && c.args.size() == 2 && c.args[0] == "scene") {
        const long most = std::lround(c.seconds / options_.frameSeconds);
        // The test comes before each frame, so a scene that is already active costs no time and
        // reports 0 waited. With a time-out of 2 s and frames of 0.02 s there are up to 100 frames
        // and 101 tests, the last one after the final frame.
        for (long i = 0;; ++i) {
            if (ActiveSceneName() == c.args[1]) {
                out["waited"] = std::round(i * options_.frameSeconds * 100.0) / 100.0;
                return true;
            }
            if (i >= most) break;
            Frame();
        }
        error = "the scene was still '" + ActiveSceneName() + "', not '" + c.args[1] + "', after " +
                nlohmann::json(c.seconds).dump() + " s";
        out["waited"] = c.seconds;
        return false;
    }
    if (c.verb == "until") {
        const std::string& name = c.args[0];
        const bool wantVisible = c.args[1] == "visible";
        const long most = std::lround(c.seconds / options_.frameSeconds);
        for (long i = 0;; ++i) {
            // Looked up again each round, as the object may be created or destroyed while frames
            // run. One that is not found counts as hidden.
            Object* o = UiQuery::Find(name);
            const bool visible = o && UiQuery::Visible(o);
            if (visible == wantVisible) {
                out["waited"] = std::round(i * options_.frameSeconds * 100.0) / 100.0;
                return true;
            }
            if (i >= most) break;
            Frame();
        }
        // The JSON writer prints the number briefly, as 30.0, where std::to_string would give
        // 30.000000.
        error = "'" + name + "' was still " + (wantVisible ? "not visible" : "visible") + " after " +
                nlohmann::json(c.seconds).dump() + " s";
        out["waited"] = c.seconds;
        return false;
    }
    if (c.verb == "key" || c.verb == "joy") return Key(c.args, c.verb == "joy", error);
    if (c.verb == "tap") return Tap(c.args[0], true, true, out, error);
    if (c.verb == "press") return Tap(c.args[0], true, false, out, error);
    if (c.verb == "release") return Tap(c.args[0], false, true, out, error);
    if (c.verb == "shot") return Shot(c.args[0], out, error);
    if (c.verb == "expect") return Expect(c, out, error);
    if (c.verb == "dump") {
        out["ui"] = DumpUi();
        return true;
    }
    error = "unknown command '" + c.verb + "'";
    return false;
}

bool ScriptRunner::Key(const std::vector<std::string>& args, bool joystick, std::string& error) {
    // Parse let through a single digit only, so the sum stays within buttons 0 to 9, provided
    // their codes are consecutive.
    KeyCode key = joystick ? KeyCode(int(KeyCode::JoystickButton0) + (args[1][0] - '0')) : KeyOf(args[1]);
    if (key == KeyCode::None) {
        error = "unknown key '" + args[1] + "'";
        return false;
    }
    // "press" goes through both blocks and takes two frames. "down" leaves the key held for the
    // lines that follow until an "up", which is how keys are held together or during a wait.
    const std::string& how = args[0];
    // Each change is a frame of its own, so that components see it as pressed (or let go) this frame.
    if (how == "down" || how == "press") {
        Input::InjectKey(key, true);
        Frame();
    }
    if (how == "up" || how == "press") {
        Input::InjectKey(key, false);
        Frame();
    }
    return true;
}

// Serves three commands: tap sets down and up, press only down, release only up. All checks come
// before the first injected event, so a command that fails has sent no input and run no frame.
bool ScriptRunner::Tap(const std::string& name, bool down, bool up, Json& out, std::string& error) {
    if (up && !down && !holding_) {
        error = "release without a press: the pointer is not down";
        return false;
    }
    Object* o = UiQuery::Find(name);
    if (!o) {
        error = "no UI object '" + name + "'";
        return false;
    }
    const Rect rect = UiQuery::ScreenRect(o);
    // The pointer aims at the middle of the object's screen rectangle. Rounding affects only the
    // reported position, not the injected one.
    const Vector2 p = rect.center();
    out["at"] = {std::round(double(p.x) * 10.0) / 10.0, std::round(double(p.y) * 10.0) / 10.0};
    out["path"] = UiQuery::PathOf(o);
    // A release goes where the press was, even once the object has gone.
    if (!(up && !down && holding_)) {
        if (!UiQuery::Visible(o)) {
            error = "'" + name + "' is not visible";
            return false;
        }
        // Being visible is not enough: a real pointer reaches whatever takes it at that spot, so
        // the same point is tested before any input is sent.
        Graphic* hit = UiQuery::HitTest(p);
        if (!hit) {
            error = "nothing under '" + name + "' takes the pointer (no raycast target there)";
            return false;
        }
        // A hit on a child is accepted, a hit on a parent is not. Naming a label that takes no
        // pointer, with its button's graphic behind it, therefore reports the label as covered by
        // the button.
        if (!IsUnder(hit->object(), o)) {
            out["covered_by"] = UiQuery::PathOf(hit->object());
            error = "'" + name + "' is covered by '" + UiQuery::PathOf(hit->object()) + "'";
            return false;
        }
    }
    if (down) {
        Input::InjectMouseMove(p);
        // The move and the press fall in the same frame. A tap's release comes in the next one, so
        // a whole tap takes two frames.
        Input::InjectMouseButton(0, true, p);
        Frame();
        // Outlives the command, so that a release on a later line passes the check at the top.
        holding_ = true;
    }
    if (up) {
        Input::InjectMouseButton(0, false, p);
        Frame();
        holding_ = false;
    }
    return true;
}

bool ScriptRunner::Shot(const std::string& file, Json& out, std::string& error) {
    if (!options_.device) {
        error = "no drawing device: pictures cannot be taken here";
        return false;
    }
    std::filesystem::path path(file);
    // Relative names are placed under baseDir when one is set, otherwise under the working
    // directory; absolute ones are used as they are.
    if (path.is_relative() && !options_.baseDir.empty()) path = std::filesystem::path(options_.baseDir) / path;
    // Drawn again without advancing the clock: frames in between are not drawn.
    RenderSystem::SetDrawingEnabled(true);
    Engine::Frame(0.0);
    // Switched off before the picture is read, so the early returns below cannot leave drawing on
    // for the frames of later commands.
    RenderSystem::SetDrawingEnabled(false);
    Image picture;
    if (!options_.device->ReadScreen(picture)) {
        error = "cannot read the picture back";
        return false;
    }
    std::string why;
    // The format comes from the name as the script gave it, which Parse has already accepted, so
    // the optional holds a value.
    if (!picture.Save(path.string(), *Image::FormatOf(file), &why)) {
        error = "the picture was not written: " + why;
        return false;
    }
    out["file"] = path.string();
    out["width"] = picture.width;
    out["height"] = picture.height;
    return true;
}

// Looks at the present state once and runs no frames. Something that needs time to appear has to
// be awaited with "until" or "wait" first.
bool ScriptRunner::Expect(const ScriptCommand& c, Json& out, std::string& error) {
    if (c.args[0] == "scene" && c.args.size() == 2) {
        out["scene"] = ActiveSceneName();
        if (ActiveSceneName() == c.args[1]) return true;
        error = "the scene is '" + ActiveSceneName() + "', not '" + c.args[1] + "'";
        return false;
    }
    if (c.args[0] == "ride") {
        LevelManager* m = CurrentRide();
        if (!m) {
            error = "no ride is running";
            return false;
        }
        // The rounded value is both compared and reported, so the two agree: 100.004 becomes 100.0
        // and fails "> 100".
        const double meters = std::round(double(m->meters) * 100.0) / 100.0;
        out["meters"] = meters;
        const bool above = c.args[2] == ">";
        // Both comparisons are strict; a ride at exactly N meets neither.
        if (above ? meters > c.seconds : meters < c.seconds) return true;
        error = "the ride is at " + nlohmann::json(meters).dump() + " m, not " + c.args[2] + " " +
                nlohmann::json(c.seconds).dump();
        return false;
    }
    const std::string& name = c.args[0];
    const std::string& what = c.args[1];
    Object* o = UiQuery::Find(name);
    if (!o) {
        // Gone counts as hidden, as for until.
        if (what == "hidden") {
            out["found"] = false;
            return true;
        }
        error = "no UI object '" + name + "'";
        return false;
    }
    out["path"] = UiQuery::PathOf(o);
    if (what == "visible" || what == "hidden") {
        const bool visible = UiQuery::Visible(o);
        // One comparison serves both words: for "hidden" the right side is false, so an object
        // that is not visible matches.
        if (visible == (what == "visible")) return true;
        error = "'" + name + "' is " + (visible ? "visible" : "hidden");
        return false;
    }
    if (what == "interactable") {
        if (UiQuery::Interactable(o)) return true;
        error = "'" + name + "' is not interactable";
        return false;
    }
    // Only "text" is left at this point, and Parse gives that form a third argument, so args[2]
    // exists.
    auto text = TextOf(o);
    if (!text) {
        error = "'" + name + "' shows no text";
        return false;
    }
    out["text"] = *text;
    // The whole text must match, including case and inner spaces.
    if (*text == c.args[2]) return true;
    error = "'" + name + "' shows '" + *text + "', not '" + c.args[2] + "'";
    return false;
}

// Gathers the visible UI of every loaded scene in one array.
Json ScriptRunner::DumpUi() {
    Json out = Json::array();
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        for (Object* r : SceneManager::GetSceneAt(i)->GetRootGameObjects()) DumpTree(r, out);
    // Objects kept across scene loads are in a scene of their own, which is walked separately
    // after the others.
    for (Object* r : SceneManager::dontDestroyOnLoadScene()->GetRootGameObjects()) DumpTree(r, out);
    return out;
}

Json ScriptRunner::Summary() const {
    Json s;
    s["commands"] = commands_;
    s["failed"] = failed_;
    Scene* scene = SceneManager::GetActiveScene();
    s["scene"] = scene ? scene->name() : std::string();
    s["seconds"] = std::round(seconds() * 100.0) / 100.0;
    // The key is left out when there is no ride, so a missing value differs from a ride at 0
    // metres.
    if (LevelManager* m = CurrentRide()) s["meters"] = std::round(double(m->meters) * 100.0) / 100.0;
    return s;
}

}  // namespace skarvel
