#pragma once
// The component types this library defines, by name (see engine/content/Registry.h).

namespace skarvel {

// Harmless to call again.
void RegisterLocalizationTypes();

}  // namespace skarvel
