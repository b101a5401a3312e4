/*
 * Keeps the table through which authored calls reach code: a component type and a method name map
 * to a function that takes its argument as text. Call looks up the target's enabled components by
 * their exact dynamic type and runs the matches in component order. The other functions turn event
 * values into text and text back into numbers.
 */
#include "engine/ui/UiEvent.h"

#include <cstdlib>
#include <map>
#include <typeindex>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace skarvel {

namespace {
// Built on first use, so registrations that run during static initialisation in other source files
// find it ready.
std::map<std::pair<std::type_index, std::string>, UiMethods::Fn>& Methods() {
    static std::map<std::pair<std::type_index, std::string>, UiMethods::Fn> m;
    return m;
}
}  // namespace

// Registering the same type and name again replaces the earlier function.
bool UiMethods::Register(const std::type_info& type, const std::string& name, Fn fn) {
    Methods()[{std::type_index(type), name}] = std::move(fn);
    return true;
}

bool UiMethods::Call(Object* target, const std::string& method, const std::string& argument) {
    if (!target || target->destroyPending()) return false;
    bool any = false;
    auto& m = Methods();
    const auto& comps = target->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (c->destroyed() || !c->enabled()) continue;
        auto it = m.find({std::type_index(typeid(*c)), method});
        if (it == m.end()) continue;
        it->second(c, argument);
        any = true;
    }
    if (!any) Log::Warning("UI call: no component on '", target->name, "' has a method '", method, "'");
    return any;
}

int UiMethods::ToInt(const std::string& s) { return int(std::strtol(s.c_str(), nullptr, 10)); }
float UiMethods::ToFloat(const std::string& s) { return std::strtof(s.c_str(), nullptr); }

std::string UiEventArgument() { return {}; }
std::string UiEventArgument(bool v) { return v ? "true" : "false"; }
std::string UiEventArgument(int v) { return std::to_string(v); }
std::string UiEventArgument(float v) { return std::to_string(v); }
std::string UiEventArgument(const PointerEventData&) { return {}; }
std::string UiEventArgument(const Vector2& v) { return std::to_string(v.x) + "," + std::to_string(v.y); }

}  // namespace skarvel
