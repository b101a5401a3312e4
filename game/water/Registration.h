#pragma once
// The component and record types this library defines, by name (see engine/content/Registry.h).

namespace skarvel {

// Also registers the types of the libraries this one builds on. Harmless to call again.
void RegisterGameWaterTypes();

}  // namespace skarvel
