#pragma once
// Cuts a textured mesh by what its texture shows where it is drawn: the parts where every texel that
// can be sampled is opaque (they may be drawn without blending, hiding what lies behind them), the
// parts where some are see-through (blended as before) and the parts where all are clear (nothing to
// draw). Made for wide scenery layers (hills and mountains over a sky): drawn whole and blended, they
// cost every pixel they cover on a software rasteriser, clear sky included.
#include "engine/render/Mesh.h"
#include "engine/render/Texture.h"

namespace skarvel {

// Fills `opaque` and `blended` (replacing what they held) with the pieces of `source`, mapped onto
// `texture` by its first uv set and following the texture's wrap mode. Pieces keep every vertex
// attribute the source has, interpolated where the triangles are cut. A margin of texels around each
// piece is looked at, so bilinear filtering at a piece's edge cannot reach a texel of another kind.
// False (both left empty) when the texture has no pixels, the mesh no uv, or vertex colours that are
// not opaque (the texture's opacity then does not decide what is drawn).
bool SplitMeshByAlpha(const Mesh& source, const Texture2D& texture, Mesh& opaque, Mesh& blended);

}  // namespace skarvel
