#include "engine/render/Material.h"

#include <set>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/render/RenderResources.h"

namespace skarvel {

Material* Material::Create(const std::string& shader) {
    Material* m = RenderResources::Create<Material>();
    m->shaderName = shader;
    return m;
}

Material* Material::CreateCopy(const Material& source) {
    Material* m = RenderResources::Create<Material>();
    m->CopyPropertiesFrom(source);
    m->name = source.name;
    return m;
}

void Material::CopyPropertiesFrom(const Material& source) {
    shaderName = source.shaderName;
    floats = source.floats;
    colors = source.colors;
    textures = source.textures;
    renderQueueOverride = source.renderQueueOverride;
    runtimeTextures_ = source.runtimeTextures_;
}

Shader* Material::shader() const {
    if (Shader* s = Shader::Find(shaderName)) return s;
    static std::set<std::string> warned;
    if (warned.insert(shaderName).second) Log::Warning("Shader '", shaderName, "' not found; drawing with Standard");
    return Shader::Find("Standard");
}

void Material::SetShader(Shader* s) {
    if (s) shaderName = s->name();
}

int Material::renderQueue() const { return renderQueueOverride >= 0 ? renderQueueOverride : shader()->renderQueue(); }

bool Material::HasProperty(const std::string& p) const {
    return floats.count(p) || colors.count(p) || textures.count(p) || runtimeTextures_.count(p);
}

float Material::GetFloat(const std::string& p, float fallback) const {
    auto it = floats.find(p);
    return it == floats.end() ? fallback : it->second;
}

Color Material::GetColor(const std::string& p, const Color& fallback) const {
    auto it = colors.find(p);
    return it == colors.end() ? fallback : it->second;
}

void Material::SetTexture(const std::string& p, Texture* t) {
    runtimeTextures_[p] = Ref<Texture>(t);
    if (!t) textures.erase(p);
}

Texture* Material::GetTexture(const std::string& p) const {
    if (auto it = runtimeTextures_.find(p); it != runtimeTextures_.end()) return it->second.get();
    auto it = textures.find(p);
    if (it == textures.end() || it->second.empty()) return nullptr;
    return Texture2D::Load(it->second);
}

}  // namespace skarvel
