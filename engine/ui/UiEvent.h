#pragma once
// Callback lists of the widgets (a button's onClick, a toggle's onValueChanged): code adds
// std::function listeners; content authors persistent calls naming a registered method on a
// target object.
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace skarvel {

class Object;
class Component;
struct PointerEventData;

// Methods that content may call by name, per component type; a library lists them in its
// Register…Types() function:
//   UiMethods::Add<PauseMenu>("Resume", &PauseMenu::Resume);  // void Resume(); or one bool/int/float/string argument
// SKARVEL_UI_METHOD(PauseMenu, Resume) at namespace scope does the same in a program or test (in a
// static library it would be dropped with its object file).
class UiMethods {
public:
    using Fn = std::function<void(Component*, const std::string& argument)>;
    static bool Register(const std::type_info& type, const std::string& name, Fn fn);
    // Calls `method` on every component of `target` whose type registered it; false when none did.
    static bool Call(Object* target, const std::string& method, const std::string& argument);

    template <class T> static bool Add(const char* name, void (T::*m)()) {
        return Register(typeid(T), name, [m](Component* c, const std::string&) { (static_cast<T*>(c)->*m)(); });
    }
    template <class T> static bool Add(const char* name, void (T::*m)(bool)) {
        return Register(typeid(T), name, [m](Component* c, const std::string& a) {
            (static_cast<T*>(c)->*m)(a == "true" || a == "1");
        });
    }
    template <class T> static bool Add(const char* name, void (T::*m)(int)) {
        return Register(typeid(T), name, [m](Component* c, const std::string& a) { (static_cast<T*>(c)->*m)(ToInt(a)); });
    }
    template <class T> static bool Add(const char* name, void (T::*m)(float)) {
        return Register(typeid(T), name, [m](Component* c, const std::string& a) { (static_cast<T*>(c)->*m)(ToFloat(a)); });
    }
    template <class T> static bool Add(const char* name, void (T::*m)(const std::string&)) {
        return Register(typeid(T), name, [m](Component* c, const std::string& a) { (static_cast<T*>(c)->*m)(a); });
    }

private:
    static int ToInt(const std::string& s);
    static float ToFloat(const std::string& s);
};

// One authored call: `method` on `target` with `argument` (empty: the event's own value).
struct PersistentCall {
    Ref<Object> target;
    std::string method;
    std::string argument;
    template <class V> void Fields(V& v) {
        v("target", target);
        v("method", method);
        v("argument", argument);
    }
};

std::string UiEventArgument();
std::string UiEventArgument(bool v);
std::string UiEventArgument(int v);
std::string UiEventArgument(float v);
std::string UiEventArgument(const Vector2& v);
// Pointer events carry no text argument for authored calls.
std::string UiEventArgument(const PointerEventData& e);

template <class... Args> class UiEvent {
public:
    using Listener = std::function<void(Args...)>;
    std::vector<PersistentCall> calls;

    template <class V> void Fields(V& v) { v("calls", calls); }

    // Returns an id for RemoveListener.
    int AddListener(Listener f) {
        listeners_.push_back({++lastId_, std::move(f)});
        return lastId_;
    }
    void RemoveListener(int id) {
        for (auto& l : listeners_)
            if (l.id == id) l.fn = nullptr;
        if (depth_ == 0) Compact();
    }
    void RemoveAllListeners() {
        for (auto& l : listeners_) l.fn = nullptr;
        if (depth_ == 0) Compact();
    }
    size_t listenerCount() const {
        size_t n = 0;
        for (auto& l : listeners_) n += l.fn != nullptr;
        return n;
    }

    // Authored calls first, then listeners in the order they were added. A listener added
    // during the call runs from the next call on.
    void Invoke(Args... args) {
        for (size_t i = 0; i < calls.size(); ++i) {
            const PersistentCall& c = calls[i];
            std::string a = c.argument.empty() ? UiEventArgument(args...) : c.argument;
            if (Object* t = c.target.get()) UiMethods::Call(t, c.method, a);
        }
        ++depth_;
        size_t n = listeners_.size();
        for (size_t i = 0; i < n; ++i)
            if (listeners_[i].fn) {
                Listener f = listeners_[i].fn;  // it may remove itself while running
                f(args...);
            }
        if (--depth_ == 0) Compact();
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    void Compact() {
        std::erase_if(listeners_, [](const Entry& e) { return !e.fn; });
    }
    std::vector<Entry> listeners_;
    int lastId_ = 0;
    int depth_ = 0;
};

}  // namespace skarvel

#define SKARVEL_UI_METHOD(T, M) \
    [[maybe_unused]] static const bool skarvel_ui_method_##T##_##M = ::skarvel::UiMethods::Add<T>(#M, &T::M);
