#pragma once
// The lazily created single instance behind each manager facade: made on first use (from a
// template when one is set, otherwise on a new empty object), named after its type, and kept
// alive across scene loads.
#include <mutex>
#include <typeinfo>

#include "engine/content/Resources.h"
#include "engine/core/Object.h"
#include "engine/core/TypeNames.h"

namespace skarvel {

template <class T, class TDefault = T>
class ManagerWrapper {
    static_assert(std::is_base_of_v<T, TDefault>, "TDefault must be T or derive from it");

public:
    static T* instance() {
        std::lock_guard lock(mutex());
        T* live = _instance().get();
        if (live) return live;
        Object* o = nullptr;
        if (Object* tmpl = _template().get()) {
            o = Instantiate(tmpl);
        }
        if (!o) o = Object::Create("GameObject");
        T* found = o->GetComponent<T>();
        if (!found) found = o->AddComponent<TDefault>();
        _instance() = Ref<T>(found);
        if (found) {
            o->name = TypeNames::Of(typeid(*found));
            DontDestroyOnLoad(o);
        }
        return found;
    }

    static bool HasInstance() {
        std::lock_guard lock(mutex());
        return bool(_instance());
    }

    static void SetTemplate(Object* tmpl) {
        std::lock_guard lock(mutex());
        if (T* live = _instance().get()) Destroy(live->object());
        _instance() = nullptr;
        _template() = Ref<Object>(tmpl);
    }

private:
    static Ref<T>& _instance() {
        static Ref<T> r;
        return r;
    }
    static Ref<Object>& _template() {
        static Ref<Object> r;
        return r;
    }
    // Re-entrant: a manager's Awake may reach its own facade.
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
};

}  // namespace skarvel
