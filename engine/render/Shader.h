#pragma once
// Shaders by name. The built-in set covers what the game draws:
//   "Standard", "Legacy Shaders/Diffuse"  lit by the directional light, with hard shadows
//   "Transparent/Diffuse"                 the same, alpha-blended
//   "Unlit/Texture", "Unlit/Color"        no lighting
//   "Sprites/Default"                     alpha-blended sprites and particles
//   "Sprites/Ghost"                       a sprite shader whose output alpha is multiplied by "_Alpha"
//   "Hidden/AlphaEffect"                  image pass: the picture over "_Background" at "_Alpha"
//   "Projector/BlobShadow"                a soft dark blob projected onto the ground
//   "Particles/Alpha Blended"             particles, blended
//   "GUI/Text Shader"                     3D text
// Properties are named; PropertyToID gives a stable number per name. The programs read "_Color",
// "_MainTex", "_Alpha" (ghost), "_Cutoff" (alpha test), "_Cull" (2: hide back faces; default 0, both
// sides drawn), "_Background" (image pass), "_ShadowStrength" (blob shadows), "_Mipmaps" (0: the
// main texture is read from its full-size picture only; for pictures never drawn smaller than they
// are, where choosing a mipmap costs time and changes nothing).
#include <string>

#include "engine/core/Ref.h"

namespace skarvel {

enum class ShaderKind { Lit, Unlit, Sprite, Ghost, AlphaEffect, BlobShadow, Particle, Text };

class Shader : public EngineObject {
public:
    // A built-in shader, or null for an unknown name.
    static Shader* Find(const std::string& name);
    static int PropertyToID(const std::string& property);
    static const std::string& PropertyName(int id);

    const std::string& name() const { return name_; }
    ShaderKind kind() const { return kind_; }
    bool transparent() const { return transparent_; }
    // Drawing order of materials using it: 2000 opaque geometry, 3000 transparent.
    int renderQueue() const { return renderQueue_; }

    Shader(std::string name, ShaderKind kind, bool transparent, int queue)
        : name_(std::move(name)), kind_(kind), transparent_(transparent), renderQueue_(queue) {}

private:
    std::string name_;
    ShaderKind kind_;
    bool transparent_;
    int renderQueue_;
};

}  // namespace skarvel
