#pragma once
// Adds the input library's engine system (the frame's key and pointer state).

namespace skarvel {

// Adds this library's engine system (see engine/systems/StandardSystems.h for the frame order).
void AddInputSystem();

}  // namespace skarvel
