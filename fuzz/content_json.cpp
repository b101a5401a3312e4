// The content loader on any file: a template or record file made of the fuzzer's bytes is
// loaded from a scratch content folder beside a part and a record it may refer to, and a
// template that loads is instantiated into the scene.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/content/Registration.h"
#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace skarvel {

struct FuzzWheel : Component {
    float radius = 0.5f;
    template <class V> void Fields(V& v) { v("radius", radius); }
};

struct FuzzCar : Component {
    struct Tuning {
        float torque = 10;
        int gears = 4;
        Ref<FuzzWheel> driven;
        template <class V> void Fields(V& v) {
            v("torque", torque);
            v("gears", gears);
            v("driven", driven);
        }
    };
    std::string id = "none";
    bool enabledAtStart = true;
    std::vector<Ref<FuzzWheel>> wheels;
    std::vector<float> ratios;
    std::vector<std::string> names;
    Ref<Object> body;
    Tuning tuning;
    std::vector<Tuning> spare;
    Vector2 offset{0, 0};
    Vector3 mount{0, 0, 0};
    Color paint;
    template <class V> void Fields(V& v) {
        v("id", id);
        v("enabledAtStart", enabledAtStart);
        v("wheels", wheels);
        v("ratios", ratios);
        v("names", names);
        v("body", body);
        v("tuning", tuning);
        v("spare", spare);
        v("offset", offset);
        v("mount", mount);
        v("paint", paint);
    }
};

struct FuzzSettings : Record {
    int lives = 3;
    int64_t seed = 0;
    double gravity = 9.81;
    Ref<Object> car;
    std::vector<Ref<FuzzSettings>> others;
    template <class V> void Fields(V& v) {
        v("lives", lives);
        v("seed", seed);
        v("gravity", gravity);
        v("car", car);
        v("others", others);
    }
};

SKARVEL_COMPONENT(FuzzWheel)
SKARVEL_COMPONENT(FuzzCar)
SKARVEL_RECORD(FuzzSettings)

}  // namespace skarvel

using namespace skarvel;
namespace fs = std::filesystem;

namespace {
fs::path Folder() {
    static const fs::path dir = [] {
        // In memory where there is a tmpfs: a file is written for every input.
        fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("skarvel-fuzz-content-" + std::to_string(::getpid()));
        fs::create_directories(d / "parts");
        std::ofstream(d / "parts" / "Wheel.json") << R"({"name": "wheel", "components": [{"type": "FuzzWheel", "radius": 0.3}]})";
        std::ofstream(d / "Settings.json") << R"({"record": "FuzzSettings", "lives": 5, "car": "@parts/Wheel"})";
        return d;
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetConsole(false);
    AddContentSystem();
    Engine::Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fs::path dir = Folder();
    {
        std::ofstream out(dir / "Fuzz.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // The previous input's resources went with the last reset.
    Resources::SetContentDirs({dir.string()});
    EngineObject* loaded = Resources::Load("Fuzz");
    if (auto* tmpl = RefTargetAs<Object>(loaded)) Instantiate(tmpl);
    Engine::Reset();
    return 0;
}
