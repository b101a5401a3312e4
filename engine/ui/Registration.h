#pragma once
// The component types this library defines, by name (see engine/content/Registry.h), and its
// engine system.

namespace skarvel {

// Also registers the types of the libraries this one builds on. Harmless to call again.
void RegisterUiTypes();
// Adds the UI's engine system: layout and tints in the render phase (after the render system,
// see engine/systems/StandardSystems.h for the frame order).
void AddUiSystem();

}  // namespace skarvel
