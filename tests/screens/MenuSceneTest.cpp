// The main menu scene: the controller's widgets wired by name (in the scene and in the parts it
// includes), every reference and text key present, buttons calling what the menu offers, and a
// header and bottom bar that fit phone to desktop screens, 4:3 included, without overlapping.
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "ScreenFixture.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/ui/Selectable.h"
#include "game/menus/MenuScript.h"
#include "game/menus/WorldsScrollView.h"

namespace skarvel::screentest {
namespace {

// The controller's fields that point at objects of the scene, each named after its field.
const std::vector<std::string> kWidgetFields = {
    "worldPanel", "levelSummaryPanel", "carPanel", "upgradePanel", "developerGiftPanel", "developerGiftMessageText",
    "developerGiftJamsText", "nickText", "jamsText", "freeGiftButton", "freeGiftTextPanel", "freeGiftText",
    "freeGiftBadge", "freeGiftPopUpTransform", "friends", "rateStarsPanel", "leaderboardPanel"};
// What buttons may call on the menu (and on the other screens' own components, by their owners).
const std::set<std::string> kMenuOperations = {"Navigate", "Show", "Hide", "ConfirmLevel", "StartGame",
                                               "ShowQuitPanel", "Quit", "Back", "Invite", "ShowFreeGiftPopUp",
                                               "ShowRateStarsPanel", "OpenStore", "OpenFacebook",
                                               "OnScroll"};
const std::set<std::string> kPanels = {"worldPanel", "levelSummaryPanel", "carPanel", "upgradePanel", "friends",
                                       "leaderboardPanel"};

const Json* ComponentOf(const Json& o, const std::string& type) {
    if (auto cs = o.find("components"); cs != o.end())
        for (auto& c : *cs)
            if (c.value("type", "") == type) return &c;
    return nullptr;
}

// Every object of the scene file and of the parts it includes, with the include resolved (its
// name and activity in place of the part's own, as the scene builds it).
void WalkWithParts(const Json& o, const std::function<void(const Json&)>& visit) {
    static std::deque<Json> parts;  // what the visitor keeps pointers into
    if (!o.is_object()) return;
    if (auto inc = o.find("include"); inc != o.end()) {
        std::string path = inc->get<std::string>().substr(1);
        Json& part = parts.emplace_back(ScreenFixture::ReadJson("content/" + path + ".json"));
        ASSERT_TRUE(part.is_object()) << path;
        for (const char* key : {"name", "active"})
            if (o.contains(key)) part[key] = o[key];
        WalkWithParts(part, visit);
        return;
    }
    visit(o);
    if (auto k = o.find("children"); k != o.end())
        for (auto& c : *k) WalkWithParts(c, visit);
}

using MenuScene = ScreenFixture;

TEST_F(MenuScene, ControllerFieldsNameTheirObjectsAndEveryReferenceResolves) {
    Json doc = ReadJson("content/scenes/Main.json");
    ASSERT_TRUE(doc.is_object() && doc.contains("objects")) << "Main.json does not parse";
    std::map<std::string, const Json*> byId;
    std::set<std::string> componentIds;
    const Json* controller = nullptr;
    std::vector<std::pair<std::string, std::string>> refs;
    std::set<std::string> keys;
    for (auto& root : doc["objects"])
        WalkWithParts(root, [&](const Json& o) {
            const std::string name = o.value("name", "");
            if (o.contains("id")) {
                EXPECT_TRUE(byId.emplace(o["id"].get<std::string>(), &o).second) << o["id"];
            }
            if (auto* m = ComponentOf(o, "MenuScript")) {
                EXPECT_EQ(o.value("id", ""), "Menu") << "buttons reach the menu as #Menu";
                controller = m;
            }
            if (auto* l = ComponentOf(o, "LocalizedText")) keys.insert(l->value("localizedKey", ""));
            for (auto& c : o.value("components", Json::array())) {
                if (c.contains("$id")) {
                    EXPECT_TRUE(componentIds.insert(c["$id"].get<std::string>()).second);
                }
                for (auto& [field, v] : c.items())
                    if (v.is_string() && !v.get<std::string>().empty() &&
                        (v.get<std::string>()[0] == '#' || v.get<std::string>()[0] == '@'))
                        refs.push_back({name + "." + field, v.get<std::string>()});
                for (const char* event : {"onClick", "onValueChanged"}) {
                    auto e = c.find(event);
                    if (e == c.end()) continue;
                    for (auto& call : (*e)["calls"]) {
                        if (call.value("target", "") != "#Menu") continue;
                        const std::string method = call.value("method", "");
                        EXPECT_TRUE(kMenuOperations.count(method)) << name << " calls " << call;
                        if (method == "Navigate" || method == "Show" || method == "Hide") {
                            EXPECT_TRUE(kPanels.count(call.value("argument", ""))) << name << " names " << call;
                        }
                    }
                }
            }
        });
    ASSERT_NE(controller, nullptr) << "no MenuScript component";
    EXPECT_EQ(controller->value("$id", ""), "menuScript");

    for (const std::string& field : kWidgetFields) {
        SCOPED_TRACE(field);
        const std::string ref = controller->value(field, "");
        ASSERT_TRUE(ref.size() > 1 && ref[0] == '#') << ref;
        // The menu's own objects have the field's id; a part's root keeps its own.
        auto it = byId.find(ref.substr(1));
        ASSERT_NE(it, byId.end()) << "no object with id " << ref;
        EXPECT_EQ(it->second->value("name", ""), field) << "the object is named after the field";
    }
    for (auto& [where, ref] : refs) {
        SCOPED_TRACE(where + " -> " + ref);
        if (ref[0] == '#') {
            EXPECT_TRUE(byId.count(ref.substr(1)) || componentIds.count(ref.substr(1)));
        } else {
            EXPECT_NE(Resources::Load(ref.substr(1)), nullptr);
        }
    }
    Json en = ReadJson("content/lang/en.json");
    for (const std::string& k : keys) EXPECT_TRUE(en.contains(k)) << "missing text key " << k;
    for (const char* k : {"quit.prompt", "update.thanks", "update.changelog", "version.update.downloaded",
                          "version.update.install", "level.reordered", "level.playToContinue", "level.buy.description",
                          "rate.thanks", "rate.redirect.googlePlay", "rate.redirect.amazon"})
        EXPECT_TRUE(en.contains(k)) << "the menu asks for " << k;
}

TEST_F(MenuScene, HeaderAndButtonsFitEveryScreenWithoutOverlapping) {
    struct Size {
        int w, h;
    };
    auto nested = [](Object* a, Object* b) {
        for (Transform* t = &b->transform(); t; t = t->parent())
            if (t->object() == a) return true;
        return false;
    };
    for (Size s : {Size{800, 480}, Size{1280, 720}, Size{1024, 768}, Size{2560, 1440}}) {
        Log::Capture log;
        Engine::Reset();
        Screen::SetSize(s.w, s.h);
        ASSERT_NE(SceneManager::LoadScene("Main"), nullptr);
        Frame();
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
        MenuScript* menu = MenuScript::Find();
        ASSERT_NE(menu, nullptr);
        // Each panel as it shows below the header and above the bottom bar.
        for (Object* panel : {menu->worldPanel.get(), menu->carPanel.get(), menu->upgradePanel.get()}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + panel->name);
            menu->Navigate(panel, false);
            Frame();
            std::vector<Object*> buttons;
            std::set<Object*> bars;  // the menu's own buttons, big enough for a thumb
            // The level pages beside the one shown wait off screen, their buttons with them.
            std::set<Object*> otherPages;
            if (auto* view = panel->GetComponentInChildren<WorldsScrollView>()) {
                for (size_t k = 0; k < view->worldHeaders.size(); ++k)
                    if (int(k) != view->selectedIndex() && view->worldHeaders[k])
                        otherPages.insert(view->worldHeaders[k]->object());
            }
            auto onOtherPage = [&](Object* o) {
                for (Transform* t = &o->transform(); t; t = t->parent())
                    if (otherPages.count(t->object())) return true;
                return false;
            };
            for (Object* root : {Object::Find("header"), Object::Find("bottomBar"), panel}) {
                ASSERT_NE(root, nullptr);
                Walk(root, [&](Object* o) {
                    if (!o->activeInHierarchy() || !o->GetComponent<Selectable>() || onOtherPage(o)) return;
                    buttons.push_back(o);
                    if (root != panel) bars.insert(o);
                });
            }
            EXPECT_GE(buttons.size(), 6u);
            for (size_t i = 0; i < buttons.size(); ++i) {
                Rect a = buttons[i]->GetComponent<RectTransform>()->worldRect();
                EXPECT_TRUE(a.x >= -0.5f && a.y >= -0.5f && a.x + a.width <= s.w + 0.5f && a.y + a.height <= s.h + 0.5f)
                    << buttons[i]->name << " leaves the screen";
                if (bars.count(buttons[i])) {
                    EXPECT_GT(std::min(a.width, a.height), 0.08f * float(s.h)) << buttons[i]->name << " is too small to hit";
                }
                for (size_t j = i + 1; j < buttons.size(); ++j) {
                    if (nested(buttons[i], buttons[j]) || nested(buttons[j], buttons[i])) continue;
                    EXPECT_FALSE(a.Overlaps(buttons[j]->GetComponent<RectTransform>()->worldRect()))
                        << buttons[i]->name << " overlaps " << buttons[j]->name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace skarvel::screentest
