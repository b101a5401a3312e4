#pragma once
// The rendering turn of the frame. Every frame, with or without a GL context:
//   1. each enabled camera (by depth) tests every renderer's bounds against its frustum and its
//      culling mask; renderers whose "seen by any camera" state changed tell the components on
//      their object (OnBecameVisible / OnBecameInvisible);
//   2. per camera, every object it sees hears OnWillRenderObject once;
//   3. when a drawing backend is attached (a GL context exists), the camera's picture is drawn,
//      then what the overlay (the UI) puts over that camera; after the last camera, what the
//      overlay puts over the whole screen.
// The overlay prepares (UI layout) before any of this.
// Programs add it with the other engine systems (AddStandardSystems), so headless runs get the callbacks too;
// with no backend and no listener (visual-only ones wait for a backend) a frame skips all but the
// overlay's preparation.
#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"

namespace skarvel {

class Camera;
class Renderer;
class RenderTexture;
struct Image;
struct OverlayList;

// What draws pictures; the GL device implements it.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void BeginFrame() {}
    // `visible`: what this camera sees, culled already.
    virtual void DrawCamera(Camera& camera, const std::vector<Renderer*>& visible) = 0;
    virtual void EndFrame() {}
    virtual void OnReset() {}
    // Draws flat screen-space quads over what is drawn so far: over `camera`'s output after its
    // picture, or over the whole screen when null.
    virtual void DrawOverlay(const Camera* /*camera*/, const OverlayList& /*list*/) {}
    // The pixels a camera drew into `texture`, rows top-down; false when there are none.
    virtual bool ReadTarget(RenderTexture* /*texture*/, Image& /*out*/) { return false; }
};

// What is laid over the cameras' pictures (the UI). Prepare runs first in the rendering turn,
// drawing or not, so that what the overlay draws and what raycasts see are this frame's state.
class RenderOverlay {
public:
    virtual ~RenderOverlay() = default;
    virtual void Prepare() {}
    // Fills `out` with what goes over `camera` (null: over everything, after the last camera).
    virtual void Collect(const Camera* camera, OverlayList& out) = 0;
};

struct RenderStats {
    int cameras = 0;
    int visibleRenderers = 0;
    int drawCalls = 0;
    int triangles = 0;
    // Of drawCalls, those the overlay took.
    int overlayDrawCalls = 0;
};

class RenderSystem : public EngineSystem {
public:
    static RenderSystem& instance();

    void Render() override;
    void OnReset() override;

    // Null detaches: frames then only run the visibility pass.
    static void SetBackend(RenderBackend* backend);
    static RenderBackend* backend();
    // Null removes it.
    static void SetOverlay(RenderOverlay* overlay);
    static RenderOverlay* overlay();
    // Skips drawing while keeping the visibility pass (benchmarks compare the two).
    static void SetDrawingEnabled(bool on);
    static bool drawingEnabled();

    // Figures of the last frame; the backend adds its draw calls.
    static RenderStats& stats();

    // What a camera would see now: enabled renderers on active objects in its culling mask whose
    // bounds touch its frustum.
    static std::vector<Renderer*> Cull(const Camera& camera);

    // Draws one camera now, outside the frame's turn (a picture camera into its target texture),
    // without the overlay; false without a backend. An explicit picture: it is drawn even while
    // the frames' drawing is switched off.
    static bool RenderCamera(Camera& camera);
    // Reads what a camera drew into `texture`; false when nothing draws.
    static bool ReadTarget(RenderTexture* texture, Image& out);
};

}  // namespace skarvel
