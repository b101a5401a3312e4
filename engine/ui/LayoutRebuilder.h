#pragma once
// LayoutRebuilder: runs every dirty layout, parents first, widths before heights.
#include <cstdint>

namespace skarvel {

class LayoutController;

// Runs the layout of every enabled layout controller: parents before children, all widths and
// then all heights (a height may depend on a width). It runs only when some controller's
// inputs changed or someone marked the layout dirty; the engine calls it in the render phase,
// the event system before raycasting and the UI queries before answering.
class LayoutRebuilder {
public:
    static void Run();
    // For inputs the controllers cannot see (a text's content changing its preferred size).
    static void MarkDirty();
    // Passes run since start (for tests and benchmarks).
    static uint64_t passCount();
    // The pass running now, or the last one: layout groups cache their sizes per pass.
    static uint64_t currentPass();

    static void Add(LayoutController* c);
    static void Remove(LayoutController* c);
    // Engine reset: objects went away without their hooks.
    static void ResetRegistry();
};

}  // namespace skarvel
