#pragma once
// AsyncOperation: progress and completion of multi-frame work, awaitable from a routine.
#include <functional>
#include <memory>
#include <vector>

namespace skarvel {

// Progress and completion of work that finishes over several frames (scene loads, requests).
// Copies share one state; a routine can co_await it.
class AsyncOperation {
public:
    AsyncOperation() : state_(std::make_shared<State>()) {}

    float progress() const { return state_->progress; }
    bool isDone() const { return state_->done; }
    // Runs once the operation completes (at once if it already has).
    void OnCompleted(std::function<void()> f) const;

    void SetProgress(float p) const { state_->progress = p; }
    void Complete() const;

    bool valid() const { return state_ != nullptr; }

private:
    struct State {
        float progress = 0.0f;
        bool done = false;
        std::vector<std::function<void()>> completed;
    };
    std::shared_ptr<State> state_;
};

inline void AsyncOperation::OnCompleted(std::function<void()> f) const {
    if (state_->done) {
        f();
    } else {
        state_->completed.push_back(std::move(f));
    }
}

inline void AsyncOperation::Complete() const {
    if (state_->done) return;
    state_->progress = 1.0f;
    state_->done = true;
    auto callbacks = std::move(state_->completed);
    for (auto& f : callbacks) f();
}

}  // namespace skarvel
