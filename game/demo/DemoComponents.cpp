/*
 * Moves objects from the per-frame and fixed-step callbacks, and spawns copies from a routine that
 * Start launches.
 */
#include "game/demo/DemoComponents.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Time.h"

namespace skarvel {

void DemoSpinner::Update() { transform().Rotate(0, 0, degreesPerSecond * Time::deltaTime()); }

void DemoSpawner::Start() { StartRoutine(Spawn()); }

Routine DemoSpawner::Spawn() {
    while (spawned < count) {
        // The wait comes before each copy: with the defaults they appear at about 0.5, 1.0 and so
        // on to 2.5 seconds.
        co_await WaitSeconds{interval};
        if (Object* p = prefab.get()) {
            Object* copy = Instantiate(p, transform().position(), Quaternion{1, 0, 0, 0});
            copy->name = p->name + " " + std::to_string(spawned);
            Destroy(copy, lifetime);
        }
        // Counts rounds even without a prefab, so the loop still ends.
        ++spawned;
    }
}

void DemoFaller::FixedUpdate() {
    // Velocity changes first, so each move already uses the new speed.
    velocity += gravity * Time::deltaTime();
    transform().Translate({0, velocity * Time::deltaTime(), 0}, Space::World);
}

}  // namespace skarvel
