#pragma once
// The component and record types this library defines, by name (see engine/content/Registry.h).

namespace skarvel {

// Harmless to call again.
void RegisterAnimationTypes();

}  // namespace skarvel
