#pragma once
// A water pool: a rectangle in the object's plane under whose surface bodies are pushed up and
// damped by an area effector. Builds its own mesh (the surface seen in perspective and the front
// face) and splashes, with a sound while on screen, when something falls in fast enough.
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "game/ride/LevelManager.h"
#include "game/ride/PoolMesh.h"

namespace skarvel {

// The pool's rectangle (x, y is the bottom-left corner) and mesh, as the other pool-like objects have.
using WaterRect = AreaRect;
using WaterMeshData = PoolMeshData;

class WaterScript : public Component {
public:
    WaterRect rect;
    float width = 2.1f;  // depth of the surface along the viewing axis
    Ref<Material> material;
    float forceMagnitude = 0.15f;
    float drag = 0.75f;
    Ref<Object> waterSplashFX;
    Ref<LevelManager> levelManager;
    Ref<AudioClip> sfx;
    float timeSinceSplash = 0.0f;  // game time after which the next splash may come
    float impactThreshold = 5.0f;  // squared speed

    template <class V> void Fields(V& v) {
        v("rect", rect);
        v("width", width);
        v("material", material);
        v("forceMagnitude", forceMagnitude);
        v("drag", drag);
        v("waterSplashFX", waterSplashFX);
        v("levelManager", levelManager);
        v("sfx", sfx);
        v("timeSinceSplash", timeSinceSplash);
        v("impactThreshold", impactThreshold);
    }

    // Surface (upper half of the texture) and front face (lower half).
    static WaterMeshData BuildMesh(const WaterRect& rect, float width);

    void Awake() override;
    void OnTriggerEnter2D(Collider2D* other) override;

    // World height of the surface.
    float surfaceY() const;
};

}  // namespace skarvel
