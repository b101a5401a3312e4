#pragma once
// Plane geometry for the collider shapes: convex decomposition, clean-up for the solver, and the
// submerged part of a shape below a water line.
#include <vector>

#include "engine/core/Math.h"

namespace skarvel::detail {

// Signed area (positive for counter-clockwise).
float SignedArea(const std::vector<Vector2>& polygon);
Vector2 Centroid(const std::vector<Vector2>& polygon);
bool IsConvex(const std::vector<Vector2>& ccwPolygon);

// Splits a simple polygon (either winding, concave allowed) into counter-clockwise convex pieces
// of at most `maxVertices` vertices that cover it exactly. Repeated and collinear points are
// dropped first. A self-intersecting outline yields the pieces that could be cut from it.
std::vector<std::vector<Vector2>> DecomposeConvex(const std::vector<Vector2>& polygon, int maxVertices = 8);

// A convex piece the solver accepts as it stands (its vertices welded at the solver's
// tolerance, at least three left, a positive area); false for slivers.
bool SolverAcceptsPolygon(std::vector<Vector2>& ccwConvex);

// A polyline with points closer than the solver's tolerance merged.
std::vector<Vector2> CleanChain(const std::vector<Vector2>& points);

// Part of a convex polygon below the horizontal line y = surface: its area and centroid.
float AreaBelow(const std::vector<Vector2>& convex, float surface, Vector2& centroid);
float CircleAreaBelow(const Vector2& center, float radius, float surface, Vector2& centroid);

}  // namespace skarvel::detail
