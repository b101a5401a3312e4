#pragma once
// The component and record types this library defines, by name (see engine/content/Registry.h).

namespace skarvel {

// Also registers the types of the libraries this one builds on. Harmless to call again.
void RegisterPhysicsTypes();
// Adds this library's engine system (see engine/systems/StandardSystems.h for the frame order).
void AddPhysicsSystem();

}  // namespace skarvel
