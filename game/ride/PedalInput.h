#pragma once
// The one place a ride's pedals come from. Every writer (the keyboard, a scripted pilot, the HUD's
// touch pedals) keeps its own hold here and never overwrites another's: gas is held while any
// writer holds gas, and likewise the reverse pedal. The ride controller reads the combination
// once a frame, before the fixed steps that drive the vehicle with it.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace skarvel {

struct Pedals {
    bool go = false;    // forward
    bool stop = false;  // brake and reverse
    bool any() const { return go || stop; }
    bool operator==(const Pedals&) const = default;
};

class PedalInput {
    struct Slot;

public:
    // A writer's hold on the pedals. Releasing it, or destroying it with its writer, lets go of
    // whatever it held; it outlives the source harmlessly.
    class Writer {
    public:
        Writer() = default;
        Writer(Writer&&) = default;
        Writer& operator=(Writer&&) = default;
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        // Held until the next Set: for writers driven by events (a pedal widget's down and up).
        void Set(Pedals held);
        void Set(bool go, bool stop) { Set(Pedals{go, stop}); }
        Pedals held() const;
        bool joined() const { return slot_ != nullptr; }
        void Release() { slot_.reset(); }

    private:
        friend class PedalInput;
        explicit Writer(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
        std::shared_ptr<Slot> slot_;
    };

    // Asked at every read for what its writer holds now (the keys held this frame, a pilot's
    // look at the vehicle), instead of being told.
    using Sampler = std::function<Pedals()>;

    Writer Join(Sampler sample = {});
    // Every writer's hold combined; sampling writers are asked first.
    Pedals Read();
    // What the last Read gave.
    Pedals combined() const { return combined_; }
    size_t writerCount() const;

private:
    struct Slot {
        Pedals held;
        Sampler sample;
    };
    // Shared with each writer's hold; a slot only the source still holds is a writer gone.
    std::vector<std::shared_ptr<Slot>> slots_;
    Pedals combined_;
    bool reading_ = false;
};

}  // namespace skarvel
