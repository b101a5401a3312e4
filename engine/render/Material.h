#pragma once
// A shader with named properties: floats, colours and textures. Shared by the renderers that use
// it; Copy/CreateCopy make a separate one (ghost copies, per-object tints).
//
// Content form: {"record": "Material", "shader": "Standard", "colors": {"_Color": [1, 1, 1, 1]},
//                "floats": {"_Alpha": 1}, "textures": {"_MainTex": "Textures/grass.png"}}
#include <map>
#include <string>

#include "engine/content/Record.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace skarvel {

class Material : public Record {
public:
    std::string shaderName = "Standard";
    std::map<std::string, float> floats;
    std::map<std::string, Color> colors;
    // Texture properties from content: resource paths of PNG files.
    std::map<std::string, std::string> textures;
    // Drawing order; -1 takes the shader's.
    int renderQueueOverride = -1;

    Material() { name = "Material"; }

    // New materials owned by RenderResources.
    static Material* Create(const std::string& shader);
    static Material* CreateCopy(const Material& source);
    // Makes this material the same as `source` (shader and every property).
    void CopyPropertiesFrom(const Material& source);

    // The built-in shader; unknown names draw as "Standard".
    Shader* shader() const;
    void SetShader(Shader* s);
    int renderQueue() const;

    bool HasProperty(const std::string& property) const;
    bool HasProperty(int id) const { return HasProperty(Shader::PropertyName(id)); }
    void SetFloat(const std::string& property, float value) { floats[property] = value; }
    void SetFloat(int id, float value) { SetFloat(Shader::PropertyName(id), value); }
    float GetFloat(const std::string& property, float fallback = 0.0f) const;
    float GetFloat(int id) const { return GetFloat(Shader::PropertyName(id)); }
    void SetColor(const std::string& property, const Color& value) { colors[property] = value; }
    void SetColor(int id, const Color& value) { SetColor(Shader::PropertyName(id), value); }
    Color GetColor(const std::string& property, const Color& fallback = Color::white()) const;
    // Texture by property: one set in code, else the content file (loaded on first use).
    void SetTexture(const std::string& property, Texture* texture);
    Texture* GetTexture(const std::string& property) const;

    // "_Color" and "_MainTex".
    Color color() const { return GetColor("_Color"); }
    void SetMainColor(const Color& c) { SetColor("_Color", c); }
    Texture* mainTexture() const { return GetTexture("_MainTex"); }
    void SetMainTexture(Texture* t) { SetTexture("_MainTex", t); }

    template <class V> void Fields(V& v) {
        v("shader", shaderName);
        v("floats", floats);
        v("colors", colors);
        v("textures", textures);
        v("renderQueue", renderQueueOverride);
    }

private:
    std::map<std::string, Ref<Texture>> runtimeTextures_;
};

}  // namespace skarvel
