#pragma once
// Base of everything drawn: mesh, sprite, particle and text renderers. Holds the materials, the
// shadow flags and the visibility the cameras found for it in the last frame; each kind says what it
// draws by adding items to a DrawList (DrawList.h), which the device draws without knowing the kind.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Bounds.h"
#include "engine/render/Material.h"

namespace skarvel {

class DrawList;
struct DrawView;

class Renderer : public Component {
public:
    // Content field "materials": shared with everything else that uses them.
    std::vector<Ref<Material>> sharedMaterials;
    bool castShadows = true;
    bool receiveShadows = true;
    // Among transparent things at the same queue, higher orders draw later (on top).
    int sortingOrder = 0;

    Renderer();
    ~Renderer() override;

    Material* sharedMaterial() const;
    void SetSharedMaterial(Material* m);
    // This renderer's own copy of its first material, made on first use (later edits touch only it).
    Material* material();

    // World-space box used for culling; empty renderers have zero size at their position.
    virtual Bounds bounds() const;
    // bounds(), kept from the last call while the transform chain and the local box are unchanged
    // (most renderers in a level stand still: the culling pass then does not redo them).
    const Bounds& cullBounds() const;
    // What it draws for a camera that sees it, added to `list` (nothing by default). Called only while
    // a drawing backend draws that camera.
    virtual void CollectDrawItems(DrawList& list, const DrawView& view) const;
    // What it puts into the directional light's shadow map (nothing by default); only asked of
    // renderers in a scene that are active, enabled and cast shadows. Items read `color`, `cutoff`
    // (alpha test) and `texture` instead of a material.
    virtual void CollectShadowCasters(DrawList& list) const;

    // Whether any camera saw it in the last rendered frame.
    bool isVisible() const { return visible_; }

    // Every renderer alive, templates and disabled ones included.
    static const std::vector<Renderer*>& all();

    template <class V> void RendererFields(V& v) {
        v("materials", sharedMaterials);
        v("castShadows", castShadows);
        v("receiveShadows", receiveShadows);
        v("sortingOrder", sortingOrder);
    }

protected:
    // The box in the object's own space, for kinds whose bounds() is that box under the object's
    // world matrix; false for those whose bounds follow other rules.
    virtual bool LocalBounds(Bounds& /*out*/) const { return false; }

private:
    friend class RenderSystem;
    mutable Bounds cullLocal_;
    mutable Bounds cullWorld_;
    mutable uint64_t cullChain_ = 0;  // the chainVersion cullWorld_ was made at; 0: none
    bool visible_ = false;
    uint64_t seenInFrame_ = 0;  // the render pass that last found it in a camera's view
    Ref<Material> instance_;
};

}  // namespace skarvel
