#include "game/menus/Tutorial.h"

namespace skarvel {

// No tutorial is shipped yet: nothing starts.
void Tutorial::Trigger() {}

}  // namespace skarvel
