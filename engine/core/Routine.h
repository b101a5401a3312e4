#pragma once
// Routines: C++20 coroutines owned by a component, resumed by the frame loop.
//
//   Routine Blink() {
//       for (;;) { co_await WaitSeconds{0.5f}; lamp->SetActive(!lamp->activeSelf()); }
//   }
//   StartRoutine(Blink());
#include <coroutine>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include "engine/core/AsyncOperation.h"

namespace skarvel {

class Routine {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool valid() const { return bool(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }

    // Awaiting a routine runs it inside the awaiting one; its errors pass up.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() const {
        if (h_ && h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

private:
    Handle h_;
};

namespace detail {
void WaitNextFrame(std::coroutine_handle<> h);
void WaitEndOfFrame(std::coroutine_handle<> h);
void WaitFixedStep(std::coroutine_handle<> h);
void WaitGameTime(std::coroutine_handle<> h, double until);
void WaitRealTime(std::coroutine_handle<> h, double until);
void WaitPredicate(std::coroutine_handle<> h, std::function<bool()> pred);
double GameTimeNow();
double RealTimeNow();
}  // namespace detail

// Resumes after the next frame's updates.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitNextFrame(h); }
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after rendering.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitEndOfFrame(h); }
    void await_resume() const noexcept {}
};

// Resumes after the next physics step.
struct NextFixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitFixedStep(h); }
    void await_resume() const noexcept {}
};

// Game time: stands still while the time scale is 0.
struct WaitSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitGameTime(h, detail::GameTimeNow() + seconds); }
    void await_resume() const noexcept {}
};

// Real (unscaled) time: runs on while the game is paused.
struct WaitRealtime {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitRealTime(h, detail::RealTimeNow() + seconds); }
    void await_resume() const noexcept {}
};

// Checked once a frame after the updates.
//
// GCC 12 destroys temporaries of an awaited expression twice when they have a destructor that
// does something (an aggregate awaiter, a lambda capturing a string, a std::function made on the
// way). So these waits take the predicate by reference and build their own copy inside, and the
// predicate may only capture what needs no destruction (references, pointers, numbers); the
// compiler refuses anything else.
template <class F> constexpr void CheckAwaitedPredicate() {
    static_assert(std::is_trivially_destructible_v<std::decay_t<F>>,
                  "capture only references, pointers and plain values in a wait's predicate");
}

struct WaitUntil {
    std::function<bool()> predicate;
    template <class F> explicit WaitUntil(F&& p) : predicate(std::forward<F>(p)) { CheckAwaitedPredicate<F>(); }
    bool await_ready() const { return predicate(); }
    void await_suspend(std::coroutine_handle<> h) const { detail::WaitPredicate(h, predicate); }
    void await_resume() const noexcept {}
};

struct WaitWhile {
    std::function<bool()> predicate;
    template <class F> explicit WaitWhile(F&& p) : predicate(std::forward<F>(p)) { CheckAwaitedPredicate<F>(); }
    bool await_ready() const { return !predicate(); }
    void await_suspend(std::coroutine_handle<> h) const {
        auto p = predicate;
        detail::WaitPredicate(h, [p] { return !p(); });
    }
    void await_resume() const noexcept {}
};

struct AsyncOperationAwaiter {
    AsyncOperation op;
    explicit AsyncOperationAwaiter(AsyncOperation o) : op(std::move(o)) {}
    bool await_ready() const noexcept { return op.isDone(); }
    void await_suspend(std::coroutine_handle<> h) const {
        auto o = op;
        detail::WaitPredicate(h, [o] { return o.isDone(); });
    }
    void await_resume() const noexcept {}
};
inline AsyncOperationAwaiter operator co_await(AsyncOperation op) { return AsyncOperationAwaiter(std::move(op)); }

}  // namespace skarvel
