/*
 * Holds process-wide quality settings behind static accessors; the vertical sync count is clamped
 * to 0..4 when set, so 7 is stored as 4.
 */
#include "engine/platform/QualitySettings.h"

#include <algorithm>

namespace skarvel {

namespace {
ShadowQuality g_shadows = ShadowQuality::HardOnly;
int g_vSyncCount = 1;
}  // namespace

ShadowQuality QualitySettings::shadows() { return g_shadows; }
void QualitySettings::SetShadows(ShadowQuality quality) { g_shadows = quality; }
int QualitySettings::vSyncCount() { return g_vSyncCount; }
void QualitySettings::SetVSyncCount(int count) { g_vSyncCount = std::clamp(count, 0, 4); }

}  // namespace skarvel
