/*
 * Keeps a process-wide table from event names to lists of handlers, filled by Add, and lets Send
 * offer an event to the components of one object.
 */
#include "engine/animation/AnimationEvents.h"

#include <map>
#include <vector>

#include "engine/core/Object.h"

namespace skarvel {

namespace {
std::map<std::string, std::vector<AnimationEventHandlers::Handler>, std::less<>>& Table() {
    // A function-local static is built on first use, so registrations made during static
    // initialisation find it ready.
    static std::map<std::string, std::vector<AnimationEventHandlers::Handler>, std::less<>> t;
    return t;
}
}  // namespace

bool AnimationEventHandlers::Add(std::string name, Handler handler) {
    Table()[std::move(name)].push_back(std::move(handler));
    return true;
}

int AnimationEventHandlers::Send(Object* target, const AnimationEventArgs& event) {
    if (!target) return 0;
    auto it = Table().find(event.function);
    if (it == Table().end()) return 0;
    // A handler may destroy the target, so the loop tests this reference before each component.
    Ref<Object> alive(target);
    int ran = 0;
    // By index: a handler may add components.
    for (size_t i = 0; alive && i < target->components().size(); ++i) {
        Component* c = target->components()[i].get();
        if (!c || c->destroyed()) continue;
        for (auto& h : it->second)
            if (h(c, event)) {
                ++ran;
                break;
            }
    }
    return ran;
}

}  // namespace skarvel
