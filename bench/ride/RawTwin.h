#pragma once
// The forest01 ride built directly on Box2D from the same content: the yardstick for the engine's step.
namespace skarvel {

struct TwinOptions {
    float dt = 0.02f;
    int subSteps = 2;
    int maxSteps = 4000;
    bool oneSidedGround = false;
};

struct TwinResult {
    int steps = 0;
    double seconds = 0;
    float endX = 0, finishX = 0;
};

TwinResult RideRawTwin(const TwinOptions& options);

}  // namespace skarvel
