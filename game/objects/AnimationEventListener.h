#pragma once
// AnimationEventListener: relays numbered animation events to handlers.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Component.h"

namespace skarvel {

// Relays animation events to handlers that take the event's number.
class AnimationEventListener : public Component {
public:
    class AnimationEvent {
    public:
        void AddListener(std::function<void(int32_t)> handler) { handlers_.push_back(std::move(handler)); }
        void RemoveAllListeners() { handlers_.clear(); }
        void Invoke(int32_t tag) const {
            auto copy = handlers_;  // a handler may add or remove handlers
            for (auto& h : copy)
                if (h) h(tag);
        }
        size_t listenerCount() const { return handlers_.size(); }

    private:
        std::vector<std::function<void(int32_t)>> handlers_;
    };

    AnimationEvent onEvent;
    template <class V> void Fields(V&) {}
    void OnAnimationEvent(int32_t tag) { onEvent.Invoke(tag); }
};

}  // namespace skarvel
