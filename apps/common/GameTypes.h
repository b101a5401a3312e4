#pragma once
// One call that registers every game component and record type with the type registry.

namespace skarvel {

// Every component and record type the game's content uses (the ride and what it builds on, the
// level decoration, the demo scene). The game programs call it once at start-up, together with
// AddStandardSystems().
void RegisterAllGameTypes();

}  // namespace skarvel
