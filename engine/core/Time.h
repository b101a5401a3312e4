#pragma once
// Time: the game and real clocks, the fixed step and the frame count.

namespace skarvel {

// Game and real clocks. Headless runs advance them by a fixed amount per frame.
class Time {
public:
    // Scaled seconds of the current frame; inside a fixed step, the fixed step length.
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    static float timeScale();
    static void SetTimeScale(float scale);
    // Scaled seconds since start; inside a fixed step, the time of that step.
    static float time();
    static float fixedTime();
    static float unscaledTime();
    static float timeSinceLevelLoad();
    static float realtimeSinceStartup();
    static int frameCount();
    static bool inFixedTimeStep();
    // Longest scaled time one frame may count, so a stall does not trigger a burst of steps.
    static float maximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);

    // Double-precision clocks for the scheduler.
    static double timeAsDouble();
    static double unscaledTimeAsDouble();
};

}  // namespace skarvel
