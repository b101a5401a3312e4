#pragma once
// Named handlers that animation events call on the components of the animated object.
//
// A library lists its handlers in its Register…Types() function, once (handlers add up):
//   AnimationEventHandlers::Register("OnHideAnimationEnd", &ModalPanel::OnHideAnimationEnd);
// A program or test may use SKARVEL_ANIMATION_EVENT(ModalPanel, OnHideAnimationEnd) at namespace
// scope instead; in a static library that registration would be dropped with its object file.
// The method may take nothing, an int32_t, a float, a std::string (by value or const reference) or
// the whole `const AnimationEventArgs&`; the event's matching parameter is passed. A handler
// registered for a base class also serves derived components.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Component.h"

namespace skarvel {

class Object;

struct AnimationEventArgs {
    std::string_view function;
    int32_t intParameter = 0;
    float floatParameter = 0;
    const std::string* stringParameter = nullptr;
};

class AnimationEventHandlers {
public:
    // Calls `handler(component, args)` for every component of the object it accepts; false when the
    // component isn't of the handler's type.
    using Handler = std::function<bool(Component*, const AnimationEventArgs&)>;

    static bool Add(std::string name, Handler handler);

    template <class T, class R> static bool Register(const char* name, R (T::*method)()) {
        return Add(name, [method](Component* c, const AnimationEventArgs&) {
            T* t = dynamic_cast<T*>(c);
            if (t) (t->*method)();
            return t != nullptr;
        });
    }
    template <class T, class R, class A> static bool Register(const char* name, R (T::*method)(A)) {
        using P = std::remove_cvref_t<A>;
        return Add(name, [method](Component* c, const AnimationEventArgs& e) {
            T* t = dynamic_cast<T*>(c);
            if (!t) return false;
            if constexpr (std::is_same_v<P, AnimationEventArgs>) (t->*method)(e);
            else if constexpr (std::is_same_v<P, std::string>)
                (t->*method)(e.stringParameter ? *e.stringParameter : std::string());
            else if constexpr (std::is_floating_point_v<P>) (t->*method)(P(e.floatParameter));
            else if constexpr (std::is_integral_v<P>) (t->*method)(P(e.intParameter));
            else static_assert(sizeof(P) == 0, "unsupported animation event parameter");
            return true;
        });
    }

    // Calls the event's handler on every component of `target` that has it, enabled or not (at most
    // once per component); returns how many ran.
    static int Send(Object* target, const AnimationEventArgs& event);
};

}  // namespace skarvel

#define SKARVEL_ANIMATION_EVENT(T, Method)                                     \
    [[maybe_unused]] static const bool skarvel_animation_event_##T##_##Method = \
        ::skarvel::AnimationEventHandlers::Register(#Method, &T::Method);
