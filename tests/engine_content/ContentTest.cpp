/*
 * Checks that JSON documents become live objects, records and scenes, and that the links between
 * them survive loading, copying and dumping. Tests write small files into a scratch directory,
 * which the fixture makes the content root, and load them by path without the extension. The
 * component and record types here exist to be filled: their Fields methods name the members a
 * document can set. Most checks then follow a reference and compare pointers, because a link to
 * the wrong copy would still hold plausible values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "tests/testkit/Scratch.h"

namespace skarvel {

struct Wheel : Component {
    float radius = 0.5f;
    template <class V> void Fields(V& v) { v("radius", radius); }
};

struct Car : Component {
    // A nested struct with its own Fields, holding a reference, so loading and copying have to
    // resolve links below the top level of a component too.
    struct Tuning {
        float torque = 10;
        Ref<Wheel> driven;
        template <class V> void Fields(V& v) {
            v("torque", torque);
            v("driven", driven);
        }
    };
    // Stays -1 until Awake runs, which tells "never woken" from "woken with no wheels" (0). It is
    // left out of Fields, so a document can't set it.
    int awakeSawWheels = -1;
    std::string id = "none";
    std::vector<Ref<Wheel>> wheels;
    Ref<Object> body;
    Ref<Object> outside;
    Tuning tuning;
    Vector2 offset{0, 0};
    Color paint;
    // The strings are the document's keys. A new member has to be listed here before a document
    // can fill it.
    template <class V> void Fields(V& v) {
        v("id", id);
        v("wheels", wheels);
        v("body", body);
        v("outside", outside);
        v("tuning", tuning);
        v("offset", offset);
        v("paint", paint);
    }
    void Awake() override { awakeSawWheels = int(wheels.size()); }
};

// Plain data without an object around it. It can refer to a template and to other records,
// including ones that refer back to it.
struct Settings : Record {
    int lives = 3;
    Ref<Object> car;
    std::vector<Ref<Settings>> others;
    template <class V> void Fields(V& v) {
        v("lives", lives);
        v("car", car);
        v("others", others);
    }
};

// Hooks inherited from a base class that overrides them still run for the derived type.
struct Ticker : Component {
    int updates = 0, lates = 0;
    void Update() override { ++updates; }
    void LateUpdate() override { ++lates; }
};
// Overrides nothing itself, so its hooks can only be found by looking at what it inherits.
struct QuietTicker : Ticker {};

// Registration ties the type to the name used under "type" or "record" in the documents. Ticker is
// left out because only its derived type is created.
SKARVEL_COMPONENT(Wheel)
SKARVEL_COMPONENT(Car)
SKARVEL_COMPONENT(QuietTicker)
SKARVEL_RECORD(Settings)

namespace {

namespace fs = std::filesystem;

struct ContentTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = testkit::ScratchPath("content");
        fs::create_directories(dir / "scenes");
        // From here on resource and scene names resolve inside the scratch directory, so the tests
        // don't depend on the real content.
        Resources::SetContentDirs({dir.string()});
        Engine::Reset();
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& rel, const std::string& text) {
        // Creates the parent directories first, because opening a stream doesn't, and the write
        // would otherwise fail silently. The temporary stream closes at the end of its statement,
        // so the text is on disk before a test loads it.
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text;
    }
};

// A "#name" string points at an id in the same document, here at children that come later in the
// text. The field's type picks the target: "#front" gives a Ref<Wheel> the Wheel on that child,
// while "#body" gives a Ref<Object> the child itself. The component's own id is spelled "$id"
// because "id" is already an ordinary field of Car.
const char* kCar = R"({
  "name": "car",
  "components": [{"type": "Car", "$id": "car", "id": "red", "wheels": ["#front", "#rear"], "body": "#body",
                  "tuning": {"torque": 42, "driven": "#rear"}, "offset": [1, 2], "paint": [1, 0, 0]}],
  "children": [
    {"id": "body", "name": "body", "position": [0, 1, 0], "layer": 8},
    {"id": "front", "name": "front", "position": [1, 0], "components": [{"type": "Wheel", "radius": 0.4}]},
    {"id": "rear", "name": "rear", "position": [-1, 0], "rotation": 90, "components": [{"type": "Wheel"}]}
  ]
})";

TEST_F(ContentTest, TemplateLoadsWithFieldsAndReferencesInsideTheDocument) {
    Write("Vehicles/car.json", kCar);
    auto* tmpl = Resources::Load<Object>("Vehicles/car");
    ASSERT_NE(tmpl, nullptr);
    EXPECT_TRUE(tmpl->isTemplate());
    auto* car = tmpl->GetComponent<Car>();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->awakeSawWheels, -1);  // templates never wake
    ASSERT_EQ(car->wheels.size(), 2u);
    EXPECT_FLOAT_EQ(car->wheels[0]->radius, 0.4f);
    // Both fields name "#rear", so they must reach the same component and not two equal ones.
    EXPECT_EQ(car->tuning.driven.get(), car->wheels[1].get());
    EXPECT_FLOAT_EQ(car->tuning.torque, 42);
    EXPECT_EQ(car->body->layer, 8);
    EXPECT_EQ(car->offset, Vector2(1, 2));
    // Three numbers are enough for a color; alpha is then 1.
    EXPECT_EQ(car->paint, Color(1, 0, 0, 1));
    // A single number as rotation is an angle in degrees about z.
    EXPECT_NEAR(tmpl->transform().Find("rear")->localEulerAngles().z, 90, 1e-3);
    EXPECT_EQ(Resources::Load<Object>("Vehicles/car"), tmpl);  // cached
}

TEST_F(ContentTest, InstantiateRemapsInternalReferencesAndKeepsOutsideOnes) {
    Write("Vehicles/car.json", kCar);
    auto* tmpl = Resources::Load<Object>("Vehicles/car");
    auto* outside = Object::Create("world");
    // This object isn't below the template's root, so copies must keep the pointer as it is
    // instead of remapping it.
    tmpl->GetComponent<Car>()->outside = outside;

    Object* a = Instantiate(tmpl, Vector3{5, 0, 0}, Quaternion{1, 0, 0, 0});
    Object* b = Instantiate(tmpl);
    ASSERT_TRUE(a && b);
    auto* ca = a->GetComponent<Car>();
    auto* cb = b->GetComponent<Car>();
    EXPECT_EQ(ca->awakeSawWheels, 2);  // Awake ran after the fields were copied
    EXPECT_EQ(ca->wheels[0]->object()->transform().parent(), &a->transform());
    // Each copy has wheels of its own. Sharing them would let a change to one car alter the other.
    EXPECT_NE(ca->wheels[0].get(), cb->wheels[0].get());
    EXPECT_EQ(ca->tuning.driven.get(), ca->wheels[1].get());
    EXPECT_EQ(ca->body.get(), a->transform().Find("body")->object());
    EXPECT_EQ(ca->outside.get(), outside);
    EXPECT_EQ(a->transform().position(), Vector3(5, 0, 0));
    EXPECT_FALSE(a->isTemplate());

    // A copy of a copy keeps pointing into itself.
    Object* c = Instantiate(a);
    EXPECT_EQ(c->GetComponent<Car>()->wheels[1]->object()->transform().parent(), &c->transform());
}

TEST_F(ContentTest, RecordsReferToTemplatesAndToEachOther) {
    Write("Vehicles/car.json", kCar);
    // "@path" refers to another content file. The two records name each other, so loading has to
    // cope with a cycle.
    Write("GameSettings.json", R"({"record": "Settings", "lives": 5, "car": "@Vehicles/car", "others": ["@Other"]})");
    Write("Other.json", R"({"record": "Settings", "others": ["@GameSettings"]})");
    auto* s = Resources::Load<Settings>("GameSettings");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lives, 5);
    EXPECT_EQ(s->car.get(), Resources::Load<Object>("Vehicles/car"));
    ASSERT_EQ(s->others.size(), 1u);
    // Going to Other and back arrives at the very same record, not at a second load of it.
    EXPECT_EQ(s->others[0]->others[0].get(), s);
    // A link to a template is dumped as its path, not as a copy of the template's contents.
    EXPECT_EQ(DumpRecord(s)["car"], "@Vehicles/car");
}

TEST_F(ContentTest, JsonSceneLoadsWithNestedTemplateInstances) {
    Write("Vehicles/car.json", kCar);
    // The inner entry places an instance of the car template under "spot" and gives it a new name.
    // The second object is inactive and tests the lookups below.
    Write("scenes/Garage.json", R"({"objects": [
        {"name": "spot", "position": [3, 0, 0], "children": [{"template": "@Vehicles/car", "name": "parked"}]},
        {"name": "off", "active": false, "components": [{"type": "Car"}]}
    ]})");
    Scene* s = SceneManager::LoadScene("Garage");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene(), s);
    Object* parked = Object::Find("spot/parked");
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->GetComponent<Car>()->awakeSawWheels, 2);
    // The parked car has no position of its own, so it sits exactly where its parent is.
    EXPECT_EQ(parked->transform().position(), Vector3(3, 0, 0));
    // Passing true counts the Car on the inactive object as well; the default lookup leaves it
    // out.
    EXPECT_EQ(FindObjectsOfType<Car>(true).size(), 2u);
    EXPECT_EQ(FindObjectsOfType<Car>().size(), 1u);
}

TEST_F(ContentTest, IncludedPartsShareTheSceneIdsBothWays) {
    // The part refers to the scene's wheel; the scene's car refers into the part.
    Write("scenes/parts/Axle.json", R"({"name": "axle", "children": [
        {"id": "hub", "name": "hub", "components": [{"type": "Wheel", "radius": 0.7}]},
        {"name": "linked", "components": [{"type": "Car", "body": "#spare"}]}]})");
    // The include entry replaces the part's name and active flag with its own. Ids stay shared, so
    // "#hub" is found although it is defined in the other file. The last two entries fail in
    // different ways: one names a file that isn't there, the other a path that leaves the content
    // root.
    Write("scenes/Shop.json", R"({"objects": [
        {"id": "spare", "name": "spare", "components": [{"type": "Wheel"}]},
        {"include": "@scenes/parts/Axle", "name": "front axle", "active": false},
        {"name": "car", "components": [{"type": "Car", "body": "#hub"}]},
        {"include": "@scenes/parts/Missing"},
        {"include": "@../outside"}
    ]})");
    // Must exist before the load, or the messages checked below would be missed.
    Log::Capture log;
    // Two bad includes don't stop the rest of the scene from loading.
    ASSERT_NE(SceneManager::LoadScene("Shop"), nullptr);
    Car* car = Object::Find("car")->GetComponent<Car>();
    ASSERT_NE(car->body.get(), nullptr);
    Object* hub = car->body.get();
    EXPECT_EQ(hub->name, "hub");
    Transform* axle = hub->transform().parent();
    ASSERT_NE(axle, nullptr);
    EXPECT_EQ(axle->object()->name, "front axle");
    EXPECT_FALSE(axle->object()->activeSelf());
    EXPECT_EQ(axle->Find("linked")->object()->GetComponent<Car>()->body.get(), Object::Find("spare"));
    EXPECT_TRUE(log.Contains("cannot include 'scenes/parts/Missing'"));
    EXPECT_TRUE(log.Contains("'include' must name a content file"));
}

TEST_F(ContentTest, BadDocumentsLogClearErrorsAndLoadWhatTheyCan) {
    Log::Capture log;
    Write("Broken.json", "{ not json");
    EXPECT_EQ(Resources::Load("Broken"), nullptr);
    EXPECT_EQ(Resources::Load("Missing"), nullptr);
    // Three separate mistakes in one object: an unknown component type, a value of the wrong kind
    // and a reference to an id nobody has. The object must still be built.
    Write("Odd.json", R"({"name": "odd", "components": [{"type": "Nope"}, {"type": "Wheel", "radius": "big"},
                         {"type": "Car", "body": "#nobody"}]})");
    auto* odd = Resources::Load<Object>("Odd");
    ASSERT_NE(odd, nullptr);
    // The text value is rejected, so radius keeps its default from the struct.
    EXPECT_FLOAT_EQ(odd->GetComponent<Wheel>()->radius, 0.5f);
    EXPECT_TRUE(log.Contains("unknown component type 'Nope'"));
    EXPECT_TRUE(log.Contains("expected a number"));
    EXPECT_TRUE(log.Contains("no object or component with id 'nobody'"));
    EXPECT_TRUE(log.Contains("No resource 'Missing'"));
    EXPECT_EQ(SceneManager::LoadScene("NoSuchScene"), nullptr);
    // A failed scene load still leaves an active scene in place.
    EXPECT_NE(SceneManager::GetActiveScene(), nullptr);
}

TEST_F(ContentTest, RegisteredTypesGetExactlyTheHooksTheyOverride) {
    EXPECT_EQ(HookMaskOf<QuietTicker>(), HookUpdate | HookLateUpdate);
    // A type without hooks gets an empty mask.
    EXPECT_EQ(HookMaskOf<Wheel>(), 0);
    auto* t = Object::Create("t")->AddComponent<QuietTicker>();
    Engine::RunFrames(3, 0.02);
    EXPECT_EQ(t->updates, 3);
    EXPECT_EQ(t->lates, 3);
}

TEST_F(ContentTest, DumpWritesTheLoadableForm) {
    Write("Vehicles/car.json", kCar);
    Object* a = Instantiate(Resources::Load<Object>("Vehicles/car"));
    Json j = DumpObject(a);
    EXPECT_EQ(j["components"][0]["type"], "Car");
    // Child 2 is "rear". The dump refers to its Wheel by the component's "$id", though the source
    // file gave an id only to the object, so the test reads the id from the dump instead of
    // assuming its spelling.
    EXPECT_EQ(j["components"][0]["wheels"][1], "#" + j["children"][2]["components"][0]["$id"].get<std::string>());
    EXPECT_EQ(j["components"][0]["id"], "red");
    // Rebuilding from the dump shows that the written ids and references resolve again, not just
    // that they look right.
    Object* back = BuildFromJson(j, nullptr, false, "dump");
    EXPECT_EQ(back->GetComponent<Car>()->tuning.driven.get(), back->transform().Find("rear")->object()->GetComponent<Wheel>());
}

}  // namespace
}  // namespace skarvel
