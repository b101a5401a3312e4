#pragma once
// A fresh engine with scratch data, cache and config folders, and helpers for the shipped screens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/content/Fields.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"

namespace skarvel::screentest {

class ScreenFixture : public ::testing::Test {
public:
    std::filesystem::path dir;

    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("skarvel-screens-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        Preferences::Reload();
        Engine::Reset();
    }
    void TearDown() override {
        Engine::Reset();
        Screen::SetSize(1280, 720);
        Folders::ResetToDefaults();
        Preferences::Reload();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static Json ReadJson(const std::string& relative) {
        std::ifstream in(std::string(SKARVEL_SOURCE_DIR) + "/" + relative);
        return Json::parse(in, nullptr, false, true);
    }
    static void Frame() { Engine::Frame(1.0 / 60.0); }
    static void Tap(Vector2 p) {
        Input::InjectMouseButton(0, true, p);
        Frame();
        Input::InjectMouseButton(0, false, p);
        Frame();
    }
    // Every object at or below `o`, active or not, parents first.
    static void Walk(Object* o, const std::function<void(Object*)>& visit) {
        visit(o);
        for (Transform* c : o->transform().children()) Walk(c->object(), visit);
    }
    static Object* Descendant(Object* root, const std::string& name) {
        Object* found = nullptr;
        Walk(root, [&](Object* o) {
            if (!found && o->name == name) found = o;
        });
        return found;
    }
};

}  // namespace skarvel::screentest
