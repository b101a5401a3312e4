#pragma once
// Adds the content library's engine system (resource cache reset, JSON scenes).

namespace skarvel {

// Adds this library's engine system (see engine/systems/StandardSystems.h for the frame order).
void AddContentSystem();

}  // namespace skarvel
