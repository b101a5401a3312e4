#include "engine/render/Shader.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace skarvel {

namespace {
struct ShaderTable {
    std::map<std::string, std::unique_ptr<Shader>> byName;
    ShaderTable() {
        auto add = [&](const char* n, ShaderKind k, bool t, int q) {
            byName[n] = std::make_unique<Shader>(n, k, t, q);
        };
        add("Standard", ShaderKind::Lit, false, 2000);
        add("Legacy Shaders/Diffuse", ShaderKind::Lit, false, 2000);
        add("Transparent/Diffuse", ShaderKind::Lit, true, 3000);
        add("Unlit/Texture", ShaderKind::Unlit, false, 2000);
        add("Unlit/Color", ShaderKind::Unlit, false, 2000);
        add("Unlit/Transparent", ShaderKind::Unlit, true, 3000);
        add("Sprites/Default", ShaderKind::Sprite, true, 3000);
        add("Sprites/Ghost", ShaderKind::Ghost, true, 3000);
        add("Hidden/AlphaEffect", ShaderKind::AlphaEffect, true, 4000);
        add("Projector/BlobShadow", ShaderKind::BlobShadow, true, 2500);
        add("Particles/Alpha Blended", ShaderKind::Particle, true, 3000);
        add("GUI/Text Shader", ShaderKind::Text, true, 3000);
    }
};
ShaderTable& Table() {
    static ShaderTable t;
    return t;
}
struct PropertyIds {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};
PropertyIds& Ids() {
    static PropertyIds p;
    return p;
}
}  // namespace

Shader* Shader::Find(const std::string& name) {
    auto& t = Table().byName;
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second.get();
}

int Shader::PropertyToID(const std::string& property) {
    auto& p = Ids();
    auto [it, added] = p.ids.emplace(property, int(p.names.size()));
    if (added) p.names.push_back(property);
    return it->second;
}

const std::string& Shader::PropertyName(int id) {
    static const std::string none;
    auto& p = Ids();
    return id >= 0 && size_t(id) < p.names.size() ? p.names[size_t(id)] : none;
}

}  // namespace skarvel
