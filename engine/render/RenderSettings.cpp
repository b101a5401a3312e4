#include "engine/render/RenderSettings.h"

#include <algorithm>

#include "engine/platform/QualitySettings.h"

namespace skarvel {

namespace {
Color g_ambient{0.55f, 0.58f, 0.65f, 1.0f};
float g_shadowDistance = 60.0f;

struct Level {
    const char* name;
    ShadowQuality shadows;
    int shadowMap;
};
const Level kLevels[] = {
    {"Fastest", ShadowQuality::Disable, 512},  {"Fast", ShadowQuality::Disable, 512},
    {"Simple", ShadowQuality::HardOnly, 1024}, {"Good", ShadowQuality::HardOnly, 2048},
    {"Beautiful", ShadowQuality::All, 2048},   {"Fantastic", ShadowQuality::All, 4096},
};
constexpr int kLevelCount = int(sizeof(kLevels) / sizeof(kLevels[0]));
int g_level = 3;
}  // namespace

Color RenderSettings::ambientLight() { return g_ambient; }
void RenderSettings::SetAmbientLight(const Color& c) { g_ambient = c; }
float RenderSettings::shadowDistance() { return g_shadowDistance; }
void RenderSettings::SetShadowDistance(float d) { g_shadowDistance = std::max(1.0f, d); }
void RenderSettings::Reset() {
    g_ambient = Color{0.55f, 0.58f, 0.65f, 1.0f};
    g_shadowDistance = 60.0f;
}

const std::vector<std::string>& QualityLevels::names() {
    static const std::vector<std::string> n = [] {
        std::vector<std::string> v;
        for (auto& l : kLevels) v.emplace_back(l.name);
        return v;
    }();
    return n;
}

int QualityLevels::GetQualityLevel() { return g_level; }

void QualityLevels::SetQualityLevel(int level, bool) {
    g_level = std::clamp(level, 0, kLevelCount - 1);
    QualitySettings::SetShadows(kLevels[g_level].shadows);
}

void QualityLevels::IncreaseLevel(bool expensive) { SetQualityLevel(g_level + 1, expensive); }
void QualityLevels::DecreaseLevel(bool expensive) { SetQualityLevel(g_level - 1, expensive); }
int QualityLevels::shadowMapSize() { return kLevels[g_level].shadowMap; }

}  // namespace skarvel
