#include "game/ride/PedalInput.h"

#include <algorithm>

namespace skarvel {

namespace {
template <class Slots> void DropGone(Slots& slots) {
    slots.erase(std::remove_if(slots.begin(), slots.end(), [](const auto& s) { return s.use_count() == 1; }), slots.end());
}
}  // namespace

void PedalInput::Writer::Set(Pedals held) {
    if (slot_) slot_->held = held;
}

Pedals PedalInput::Writer::held() const { return slot_ ? slot_->held : Pedals{}; }

PedalInput::Writer PedalInput::Join(Sampler sample) {
    auto slot = std::make_shared<Slot>();
    slot->sample = std::move(sample);
    if (!reading_) DropGone(slots_);
    slots_.push_back(slot);
    return Writer(std::move(slot));
}

Pedals PedalInput::Read() {
    Pedals all;
    bool gone = false;
    // A sampler may join writers (growing the list) or let go of its own hold (the list still
    // keeps its slot): index rather than iterate, and drop nothing until the end.
    reading_ = true;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].use_count() == 1) {
            gone = true;
            continue;
        }
        Slot* s = slots_[i].get();
        if (s->sample) s->held = s->sample();
        all.go = all.go || s->held.go;
        all.stop = all.stop || s->held.stop;
    }
    reading_ = false;
    if (gone) DropGone(slots_);
    combined_ = all;
    return all;
}

size_t PedalInput::writerCount() const {
    return size_t(std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s.use_count() > 1; }));
}

}  // namespace skarvel
