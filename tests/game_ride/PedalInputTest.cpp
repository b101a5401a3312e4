#include <gtest/gtest.h>

#include <optional>

#include "game/ride/PedalInput.h"

using namespace skarvel;

namespace {

constexpr Pedals None{false, false}, Gas{true, false}, Reverse{false, true}, Both{true, true};

// Two writers: one told what it holds (touch pedals), one asked at each read (the keyboard).
TEST(PedalInput, WritersAddUpAndNoneOverwritesAnother) {
    struct Case {
        Pedals told, asked, combined;
    };
    const Case cases[] = {
        {None, None, None},   {Gas, None, Gas},         {None, Gas, Gas},         {Gas, Gas, Gas},
        {Gas, Reverse, Both}, {Reverse, None, Reverse}, {None, Reverse, Reverse}, {Both, None, Both},
    };
    PedalInput source;
    Pedals keys;
    PedalInput::Writer touch = source.Join();
    PedalInput::Writer keyboard = source.Join([&keys] { return keys; });
    for (const Case& c : cases) {
        touch.Set(c.told);
        keys = c.asked;
        EXPECT_EQ(source.Read(), c.combined) << c.told.go << c.told.stop << c.asked.go << c.asked.stop;
        EXPECT_EQ(source.combined(), c.combined);
        EXPECT_EQ(keyboard.held(), c.asked);  // what it was asked is its hold
    }
}

TEST(PedalInput, AWriterThatGoesAwayLetsGoAndOutlivesTheSourceHarmlessly) {
    std::optional<PedalInput> source(std::in_place);
    PedalInput::Writer kept = source->Join();
    {
        PedalInput::Writer gone = source->Join([] { return Gas; });
        EXPECT_EQ(source->Read(), Gas);
        EXPECT_EQ(source->writerCount(), 2u);
    }
    EXPECT_EQ(source->Read(), None);
    kept.Set(Reverse);
    EXPECT_EQ(source->Read(), Reverse);
    PedalInput::Writer moved = std::move(kept);  // the hold moves with it
    EXPECT_EQ(source->Read(), Reverse);
    moved.Release();
    EXPECT_EQ(source->Read(), None);
    EXPECT_EQ(source->writerCount(), 0u);

    PedalInput::Writer late = source->Join();
    source.reset();
    late.Set(Gas);  // its source is gone: nothing to reach, nothing to break
    EXPECT_EQ(late.held(), Gas);
}

}  // namespace
