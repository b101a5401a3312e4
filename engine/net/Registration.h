#pragma once
// Adds the net library's engine system (polls the HTTP requests in flight each frame).

namespace skarvel {

// Adds this library's engine system (see engine/systems/StandardSystems.h for the frame order).
void AddNetSystem();

}  // namespace skarvel
