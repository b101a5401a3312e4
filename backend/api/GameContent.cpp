/*
 * Turns a list of content folders into level, vehicle and upgrade defaults, then merges them into
 * a Config. LoadGameContent starts from GameSettings.json, follows its "@" references through
 * RefFile to level, world and vehicle files, and measures each level from its built scene or,
 * failing that, from its description. Lookups go through Files, where an earlier folder's copy
 * hides a later one. Failed checks end in Bad, which throws, so a caller gets a finished
 * GameContent or an exception. ApplyGameContent is a separate last step that leaves values already
 * set alone.
 */
#include "backend/api/GameContent.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "backend/api/Validate.h"

namespace skarvel::backend::api {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr double kMetersPerUnit = 1.5;  // the ride's scale: world units to metres

[[noreturn]] void Bad(const std::string& why) { throw std::runtime_error("content: " + why); }

// Keeps its own copy of the folder list and caches nothing: each lookup goes to the disk again.
class Files {
public:
    explicit Files(const std::vector<std::string>& dirs) : dirs_(dirs) {}

    // The first folder's copy of `rel`, or empty.
    std::string find(const std::string& rel) const {
        for (const auto& d : dirs_) {
            std::error_code ec;
            fs::path p = fs::path(d) / rel;
            // With an error code instead of an exception, a missing folder simply counts as no
            // match and the search moves on to the next one.
            if (fs::is_regular_file(p, ec)) return p.string();
        }
        return {};
    }
    // Absent and broken are kept apart: no copy in the folders gives nullopt, while a file that
    // exists but cannot be opened or parsed throws. A broken copy in an earlier folder is
    // therefore not replaced by a good one further down.
    std::optional<json> read(const std::string& rel) const {
        std::string file = find(rel);
        if (file.empty()) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (!in) Bad("cannot read " + file);
        try {
            // The arguments after the stream mean no callback, exceptions on, and comments in the
            // JSON ignored.
            return json::parse(in, nullptr, true, true);
        } catch (const json::exception& e) {
            Bad(file + " is not valid JSON: " + e.what());
        }
    }
    // Also refuses a file whose top level is an array or a plain value, so callers may look up
    // keys without checking the type first.
    json need(const std::string& rel, const std::string& why) const {
        auto j = read(rel);
        if (!j) Bad(why + ": " + rel + " not found");
        if (!j->is_object()) Bad(rel + " must be a JSON object");
        return *j;
    }
    // File names (without folders) of `sub`'s entries ending in .json, from every folder.
    std::set<std::string> list(const std::string& sub) const {
        std::set<std::string> out;
        for (const auto& d : dirs_) {
            std::error_code ec;
            // A folder without `sub` sets ec and contributes nothing. The set merges a name found
            // in several folders into one entry, and its sorted order makes the load order the
            // same on each run.
            for (fs::directory_iterator it(fs::path(d) / sub, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && it->path().extension() == ".json") out.insert(it->path().filename().string());
        }
        return out;
    }

private:
    std::vector<std::string> dirs_;
};

// "@Worlds/forest/forest01" -> "Worlds/forest/forest01.json"; refuses anything that could leave the folder.
std::string RefFile(const json& ref, const std::string& where) {
    if (!ref.is_string()) Bad(where + ": a reference must be text like \"@Folder/name\"");
    std::string r = ref.get<std::string>();
    if (r.size() < 2 || r[0] != '@') Bad(where + ": bad reference " + r);
    r = r.substr(1);
    // Checks each part between slashes. Running while i <= r.size() means the empty part after a
    // trailing slash is put to the check too. "Worlds/forest" is cut at 6 and then at its end, 13;
    // i becomes 14 and the loop stops.
    for (size_t i = 0, j; i <= r.size(); i = j + 1) {
        j = r.find('/', i);
        if (j == std::string::npos) j = r.size();
        std::string part = r.substr(i, j - i);
        if (!IsIdentifier(part) || part == "." || part == "..") Bad(where + ": bad reference @" + r);
    }
    return r + ".json";
}

// A value of the wrong type is treated like a missing one.
double Num(const json& j, const char* key, double fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

double X(const json& obj) {
    auto it = obj.find("position");
    if (it == obj.end() || !it->is_array() || it->empty() || !(*it)[0].is_number()) return 0;
    return (*it)[0].get<double>();
}

// The built scene: the ride controller's finish is its first child; the length is measured
// from the controller's start position, as the ride measures it.
std::optional<int64_t> LengthFromScene(const json& scene) {
    auto objects = scene.find("objects");
    if (objects == scene.end() || !objects->is_array()) return std::nullopt;
    for (const json& o : *objects) {
        if (!o.is_object() || !o.contains("components") || !o["components"].is_array()) continue;
        for (const json& c : o["components"]) {
            if (!c.is_object() || c.value("type", "") != "LevelManager") continue;
            auto kids = o.find("children");
            // The first LevelManager found decides. Without a child to serve as the finish there
            // is no length here, and the caller turns to the level description.
            if (kids == o.end() || !kids->is_array() || kids->empty()) return std::nullopt;
            double startX = 0;
            if (auto sp = c.find("startPosition"); sp != c.end() && sp->is_array() && !sp->empty() && (*sp)[0].is_number())
                startX = (*sp)[0].get<double>();
            // The child's position is relative to its parent, so the two are added. A controller
            // at 10 with its finish child at 190 and a start at 2 gives (200 - 2) * 1.5 = 297
            // metres.
            double finishX = X(o) + X((*kids)[0]);
            return static_cast<int64_t>(std::floor((finishX - startX) * kMetersPerUnit));
        }
    }
    return std::nullopt;
}

// Without a built scene: the level description's ground, laid out the way the level tool lays it.
std::optional<int64_t> LengthFromDescription(const json& d) {
    auto terrain = d.find("terrain");
    if (terrain == d.end() || !terrain->is_array()) return std::nullopt;
    double startX = Num(d, "startX", 2), endX = startX;
    for (const json& shape : *terrain) {
        if (!shape.is_object()) return std::nullopt;
        if (shape.contains("wall")) continue;  // vertical
        // Each shape is named by its kind, whose value is how far it reaches along x.
        bool known = false;
        // When a shape carries several of these keys, the first in this order is counted and the
        // others are ignored.
        for (const char* kind : {"flat", "hill", "dip", "slope", "bumps", "quarter"}) {
            auto it = shape.find(kind);
            if (it == shape.end()) continue;
            if (!it->is_number()) return std::nullopt;
            endX += it->get<double>();
            known = true;
            break;
        }
        // One unknown shape gives up the whole measurement, because leaving out its reach would
        // make the level too short.
        if (!known) return std::nullopt;
    }
    // Shapes of 100 and 50 from the default start of 2 put endX at 152. Without a "finish" the
    // line falls at 144, and the length is 142 * 1.5 = 213 metres.
    double finishX = Num(d, "finish", endX - 8);
    if (finishX <= startX) return std::nullopt;
    return static_cast<int64_t>(std::floor((finishX - startX) * kMetersPerUnit));
}

// A missing key and a value that is not an integer both read as 0; 99.0 counts as a real number
// and so gives 0 as well.
int64_t Int(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return 0;
    return it->get<int64_t>();
}

// The vehicle component of a template: the one that names the vehicle.
void AddVehicle(const Files& files, const json& ref, const std::string& where, std::map<std::string, VehicleInfo>& out) {
    std::string rel = RefFile(ref, where);
    json t = files.need(rel, where);
    auto comps = t.find("components");
    if (comps == t.end() || !comps->is_array()) Bad(rel + ": the vehicle template has no components");
    // The vehicle component names the vehicle and carries its prices; other components may name things too.
    const json* vehicle = nullptr;
    for (const json& c : *comps) {
        if (!c.is_object() || !c.contains("identifier") || !c["identifier"].is_string()) continue;
        // The first named component is the candidate. It gives way only if it has no price and a
        // later one does; once a priced one is held, it stays.
        if (!vehicle || (!vehicle->contains("price") && c.contains("price"))) vehicle = &c;
    }
    if (vehicle) {
        std::string id = (*vehicle)["identifier"];
        if (!IsIdentifier(id)) Bad(rel + ": bad vehicle identifier " + id);
        VehicleInfo v;
        v.price = Int(*vehicle, "price");
        v.priceGems = Int(*vehicle, "priceGems");
        v.earlyAccessPrice = Int(*vehicle, "earlyAccessPrice");
        if (v.price < 0 || v.priceGems < 0 || v.earlyAccessPrice < 0) Bad(rel + ": negative price");
        // emplace keeps an entry that is already there, so the first template loaded for an
        // identifier wins. The free vehicle is loaded before the Vehicles folder.
        out.emplace(id, v);
        return;
    }
    Bad(rel + ": no component names the vehicle (\"identifier\")");
}

}  // namespace

GameContent LoadGameContent(const std::vector<std::string>& dirs) {
    Files files(dirs);
    std::string where;
    for (const auto& d : dirs) where += (where.empty() ? "" : ", ") + d;
    if (where.empty()) where = "no folder";
    json settings = files.need("GameSettings.json", "no game content in " + where);
    GameContent g;
    g.upgradeMaxLevel = Int(settings, "upgradeMaxLevel");

    auto levels = settings.find("levels");
    if (levels == settings.end() || !levels->is_array() || levels->empty())
        Bad("GameSettings.json lists no \"levels\"");
    for (const json& ref : *levels) {
        std::string rel = RefFile(ref, "GameSettings.json levels");
        json level = files.need(rel, "GameSettings.json levels");
        LevelInfo l;
        l.id = level.value("identifier", "");
        if (!IsIdentifier(l.id)) Bad(rel + ": the level needs an \"identifier\"");
        // The world is optional, but once it is referenced its file must exist and carry a valid
        // identifier.
        if (auto w = level.find("world"); w != level.end()) {
            std::string wrel = RefFile(*w, rel);
            l.world = files.need(wrel, rel).value("identifier", "");
            if (!IsIdentifier(l.world)) Bad(wrel + ": the world needs an \"identifier\"");
        }
        std::optional<int64_t> length;
        // Geometry and length are taken independently: a scene that yields no length can still
        // supply the geometry, while the description below fills in the length.
        if (auto scene = files.read("scenes/" + l.id + ".json"); scene && scene->is_object()) {
            length = LengthFromScene(*scene);
            if (auto geo = GeometryFromScene(*scene)) g.geometry[l.id] = std::make_shared<LevelGeometry>(std::move(*geo));
        }
        if (!length)
            if (auto d = files.read("levels/" + l.id + ".json"); d && d->is_object()) length = LengthFromDescription(*d);
        if (!length || *length <= 0)
            Bad("no length for level " + l.id + ": neither scenes/" + l.id + ".json (built content) nor levels/" +
                l.id + ".json found in " + where);
        l.length = *length;
        for (const auto& have : g.levels)
            if (have.id == l.id) Bad("GameSettings.json lists level " + l.id + " twice");
        g.levels.push_back(l);
    }

    if (settings.contains("freeVehicle")) AddVehicle(files, settings["freeVehicle"], "GameSettings.json freeVehicle", g.vehicles);
    for (const std::string& name : files.list("Vehicles")) {
        json d = files.need("Vehicles/" + name, "vehicles");
        // Other records in the folder are passed over without an error.
        if (d.value("record", "") != "VehicleDescriptor" || !d.contains("vehicleTemplate")) continue;
        AddVehicle(files, d["vehicleTemplate"], "Vehicles/" + name, g.vehicles);
    }
    return g;
}

// Levels and vehicles are replaced as whole lists, not merged entry by entry. Geometry is copied
// even when the operator set the levels. Filling in the vehicles also marks them as set, so a
// second call leaves them as they are.
void ApplyGameContent(Config& config, const GameContent& content) {
    if (!config.levelsSet) config.levels = content.levels;
    config.geometry = content.geometry;
    if (!config.vehiclesSet && !content.vehicles.empty()) {
        config.vehicles = content.vehicles;
        config.vehiclesSet = true;
    }
    if (!config.upgradeMaxLevelSet && content.upgradeMaxLevel > 0) config.upgradeMaxLevel = content.upgradeMaxLevel;
}

// The order of the candidates matters, because Files takes the first folder that holds a file.
std::vector<std::string> DefaultContentDirs(const std::string& executable) {
    std::vector<std::string> candidates;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);  // argv[0] may be a bare name found on PATH
    if (ec || exe.empty()) {
        exe = fs::weakly_canonical(executable, ec);
        if (ec) exe = executable;
    }
    fs::path dir = exe.parent_path();
    candidates.push_back((dir / "content").string());                       // installed beside the program
    candidates.push_back((dir / ".." / "share" / "skarvel" / "content").string());
    // Two steps up from the program's folder: /src/build/apps/skarvel-server leads to
    // /src/content.
    candidates.push_back((dir.parent_path().parent_path() / "content").string());  // build/apps/skarvel-server
#ifdef SKARVEL_GENERATED_CONTENT_DIR
    candidates.push_back(SKARVEL_GENERATED_CONTENT_DIR);
#endif
#ifdef SKARVEL_SOURCE_CONTENT_DIR
    candidates.push_back(SKARVEL_SOURCE_CONTENT_DIR);
#endif
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& c : candidates) {
        fs::path p = fs::weakly_canonical(c, ec);
        if (ec || !fs::is_directory(p, ec)) continue;
        // Paths are in canonical form here, so a folder reached in two ways compares equal and is
        // kept once, at its earliest place.
        if (seen.insert(p.string()).second) out.push_back(p.string());
    }
    return out;
}

}  // namespace skarvel::backend::api
