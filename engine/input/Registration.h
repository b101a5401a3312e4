#pragma once

namespace skarvel {

// Adds this library's engine system (see engine/systems/StandardSystems.h for the frame order).
void AddInputSystem();

}  // namespace skarvel
