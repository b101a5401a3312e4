/*
 * Gives each test a reset engine whose files live in a scratch folder and whose server link
 * answers locally, then undoes all of it. Tests set scores, prices or configuration first, build a
 * pager or a button, and step time with Frames. The builders wire their objects inside a
 * construction scope, so that components wake with their references in place. The canvas pointer
 * is shared state: a test that resets the engine midway must clear it before it builds a button
 * again.
 */
#pragma once
// A fresh engine over scratch folders, a 1920x1080 canvas, and builders for a pager of worlds
// (headers in a 3D group the camera follows, as in the menu) and for level buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Construction.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/menus/LevelButton.h"
#include "game/menus/WorldsScrollView.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::worldstest {

// A server link that only answers the remote configuration.
struct ConfigLink : ServerLink {
    // Tests change this directly; the accessor returns a reference to it, so a change is visible
    // at the next read.
    RemoteConfiguration config;
    const RemoteConfiguration& remoteConfiguration() const override { return config; }
    // This and the calls below do nothing. Completions and file callbacks are never called, so
    // code that waits for one would wait forever.
    void BuyLevel(const Level&, const Price&) override {}
    void BuyVehicle(const std::string&, int32_t, int32_t, Completion) override {}
    void BuyUpgrade(const std::string&, int32_t, int32_t, int32_t, int32_t, Completion) override {}
    void SendRide(const RideReport&) override {}
    void Auth(const nlohmann::ordered_json&) override {}
    void DownloadFile(const std::string&, FileCallback) override {}
};

class WorldsFixture : public ::testing::Test {
public:
    std::unique_ptr<testkit::ScratchDir> dir;
    ConfigLink link;
    // A plain pointer to the latest canvas, which BuildButton reuses while it is set.
    Object* canvas = nullptr;
    // Keeps the worlds alive until the fixture itself goes, after TearDown has reset the engine.
    // They are held by pointer, so a World* handed out earlier stays valid when the list grows.
    std::vector<std::unique_ptr<World>> ownWorlds;

    // The folders are redirected before the preferences are reloaded, so these come from the empty
    // scratch folder and not from the user's own files.
    void SetUp() override {
        dir = std::make_unique<testkit::ScratchDir>("menus-worlds");
        Folders::SetData(dir->File("data"));
        Folders::SetCache(dir->File("cache"));
        Folders::SetConfig(dir->File("config"));
        Preferences::Reload();
        Engine::Reset();
        ServerLink::Set(&link);
        Screen::SetSize(1920, 1080);
    }
    void TearDown() override {
        // The engine is reset first, while the link and the scratch folders its objects may use
        // are still in place. The preferences are reloaded last, once the default folders are
        // back.
        Engine::Reset();
        ServerLink::Set(nullptr);
        Screen::SetSize(1280, 720);
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // Every frame lasts a fixed 0.02 s, so tests can count time in frames: 5 frames are 0.1 s.
    static void Frames(int n) { Engine::RunFrames(n, 0.02); }
    static void Frame() { Frames(1); }

    World* MakeWorld(const std::string& id, bool comingSoon = false) {
        auto w = std::make_unique<World>();
        w->identifier = id;
        w->comingSoon = comingSoon;
        ownWorlds.push_back(std::move(w));
        return ownWorlds.back().get();
    }

    // Also creates an event system. Each call makes a new set and repoints canvas, so call it once
    // per engine reset.
    void MakeCanvas() {
        canvas = Object::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        canvas->AddComponent<GraphicRaycaster>();
        Object::Create("EventSystem")->AddComponent<EventSystem>();
    }
    // The parent must not be null. The anchors sit at the parent's middle, so centre is an offset
    // from there and size is the node's full size.
    static Object* Node(const std::string& name, Object* parent, Vector2 centre = {0, 0}, Vector2 size = {100, 100}) {
        Object* o = Object::Create(name, &parent->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetAnchoredPosition(centre);
        rt->SetSizeDelta(size);
        return o;
    }
    // Looks at the object's own switch only, so a part counts as shown even under an inactive
    // parent. An unset reference counts as hidden.
    static bool Shown(const Ref<Object>& o) { return o && o->activeSelf(); }

    // One header per world, 10 world units apart; the pager's view is one page wide. `before`
    // runs before the objects wake, as the menu's start-up selection does.
    struct Pager {
        WorldsScrollView* view = nullptr;
        PagedScrollRect* paged = nullptr;
        ScrollRect* scroll = nullptr;
        PageControl* dots = nullptr;
        Transform* camera = nullptr;
        std::vector<WorldHeader*> headers;
        // Zero at the first page and more negative with each page after it.
        float contentX() const { return scroll->content->anchoredPosition().x; }
    };
    // With a negative selected the pager is left to choose its own first page.
    Pager BuildPager(const std::vector<World*>& worlds, int32_t selected = -1) {
        Pager p;
        {
            ConstructionScope wake;
            MakeCanvas();
            Object* group = Object::Create("worlds");
            for (size_t i = 0; i < worlds.size(); ++i) {
                Object* h = Object::Create("world " + std::to_string(i), &group->transform());
                // The camera tests rely on this spacing: page 2 has its header at x = 20.
                h->transform().SetPosition({10.0f * float(i), 0, 0});
                auto* header = h->AddComponent<WorldHeader>();
                header->world = Ref<World>(worlds[i]);
                header->captionText = Ref<Object>(Object::Create("caption", &h->transform()));
                header->captionText->AddComponent<Text>();
                header->levels = Ref<Object>(Object::Create("levels", &h->transform()));
                p.headers.push_back(header);
            }
            Object* cam = Object::Create("camera");
            // No header sits at x = -3, so finding the camera at a header's x proves that the
            // pager moved it. Height 2 and depth -10 are expected to stay.
            cam->transform().SetPosition({-3, 2, -10});
            p.camera = &cam->transform();

            Object* dots = Node("dots", canvas, {0, -400}, {400, 40});
            p.dots = dots->AddComponent<PageControl>();
            Object* dot = Node("indicator", dots);
            auto* indicator = dot->AddComponent<PageIndicator>();
            indicator->toggle = Ref<Toggle>(dot->AddComponent<Toggle>());
            indicator->badge = Ref<Object>(Node("badge", dot));
            // This indicator is only the pattern for the dots, one per page, and is kept inactive
            // so that it does not show as an extra one.
            dot->SetActive(false);
            p.dots->indicator = Ref<PageIndicator>(indicator);

            Object* pager = Node("pager", canvas, {0, 0}, {700, 600});
            pager->AddComponent<Graphic>();
            Object* content = Node("content", pager);
            auto* crt = content->GetComponent<RectTransform>();
            // Stretched over the pager with no extra size, the content is one page wide, 700
            // units. The pivot on the left edge keeps x = 0 at the first page when the content
            // grows to the right.
            crt->SetAnchors({0, 0}, {1, 1});
            crt->SetPivot({0, 0.5f});
            crt->SetAnchoredPosition({0, 0});
            crt->SetSizeDelta({0, 0});
            p.scroll = pager->AddComponent<ScrollRect>();
            p.scroll->content = Ref<RectTransform>(crt);
            p.scroll->vertical = false;
            p.paged = pager->AddComponent<PagedScrollRect>();
            p.view = pager->AddComponent<WorldsScrollView>();
            p.view->worldsGroup = Ref<Object>(group);
            p.view->cameraTransform = Ref<Transform>(p.camera);
            p.view->pageControl = Ref<PageControl>(p.dots);
            if (selected >= 0) p.view->SetSelectedIndex(selected);
        }
        // One frame after waking lets the layout and the first selection settle, so callers can
        // read positions straight away.
        Frame();
        return p;
    }

    // A level button with every part it can show or hide.
    LevelButton* BuildButton(Level* level) {
        // The scope lasts until the return, so the button wakes with its level and all the parts
        // below already set.
        ConstructionScope wake;
        // Several buttons built in a row share one canvas and event system.
        if (!canvas) MakeCanvas();
        Object* o = Node("levelButton", canvas, {0, 0}, {180, 200});
        o->AddComponent<Graphic>();
        auto* b = o->AddComponent<LevelButton>();
        b->button = Ref<Button>(o->AddComponent<Button>());
        b->label = Ref<Text>(Node("label", o)->AddComponent<Text>());
        b->rankText = Ref<Text>(Node("rankText", o)->AddComponent<Text>());
        b->jamsPriceText = Ref<Text>(Node("jamsPriceText", o)->AddComponent<Text>());
        for (auto [field, name] : std::vector<std::pair<Ref<Object>*, const char*>>{
                 {&b->wings, "wings"}, {&b->cup, "cup"}, {&b->goldCup, "goldCup"}, {&b->silverCup, "silverCup"},
                 {&b->rank, "rank"}, {&b->badge, "badge"}, {&b->arrow, "arrow"},
                 {&b->underConstruction, "underConstruction"}, {&b->jamsPriceTag, "jamsPriceTag"}})
            *field = Ref<Object>(Node(name, o));
        // Null is allowed and stands for a slot without a level.
        b->level = Ref<Level>(level);
        return b;
    }
    // Takes a single digit, so 2 loads Worlds/forest/forest02. Tests compare the results as
    // pointers, which relies on repeated loads giving the same object.
    static Level* ForestLevel(int n) { return Resources::Load<Level>("Worlds/forest/forest0" + std::to_string(n)); }
};

}  // namespace skarvel::worldstest
