#include "engine/render/Registration.h"

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Projector.h"
#include "engine/render/RenderResources.h"
#include "engine/render/Screen.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Texture.h"
#include "engine/render/detail/Registry.h"
#include "engine/render/gl/FontAtlas.h"

namespace skarvel {

void RegisterRenderTypes() {
    TypeRegistry::RegisterComponent<Camera>("Camera");
    TypeRegistry::RegisterRecord<Material>("Material");
    TypeRegistry::RegisterRecord<Sprite>("Sprite");
    TypeRegistry::RegisterComponent<SpriteRenderer>("SpriteRenderer");
    TypeRegistry::RegisterRecord<Mesh>("Mesh");
    TypeRegistry::RegisterComponent<Projector>("Projector");
    TypeRegistry::RegisterComponent<TextMesh>("TextMesh");
    TypeRegistry::RegisterComponent<MeshFilter>("MeshFilter");
    TypeRegistry::RegisterComponent<MeshRenderer>("MeshRenderer");
    TypeRegistry::RegisterComponent<ParticleSystem>("ParticleSystem");
    TypeRegistry::RegisterComponent<Light>("Light");
    TypeRegistry::RegisterRecord<Texture2D>("Texture2D");
}

}  // namespace skarvel
