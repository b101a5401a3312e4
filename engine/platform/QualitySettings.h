#pragma once
// Rendering quality switches the game sets and the renderer follows: shadows and vertical
// sync. The target frame rate lives in Application.
namespace skarvel {

enum class ShadowQuality { Disable = 0, HardOnly = 1, All = 2 };

class QualitySettings {
public:
    static ShadowQuality shadows();
    static void SetShadows(ShadowQuality quality);
    // 0: no vertical sync; 1: wait for every vertical blank; 2: every second one.
    static int vSyncCount();
    static void SetVSyncCount(int count);
};

}  // namespace skarvel
