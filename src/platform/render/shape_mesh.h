#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/mesh_renderer.h"

namespace platform::render {

// One corner of a generated mesh. The colour's alpha is the paint weight: 255
// takes the renderer's colour (times the vertex colour), 0 keeps the vertex
// colour (windows, tyres, lights).
struct ShapeVertex {
  float position[3];
  float normal[3];
  std::uint8_t color[4];
};

// The triangles of a shape, filling the unit box about the origin (-0.5 to
// 0.5 on each axis; the car's shadow reaches a little below), flat shaded.
std::vector<ShapeVertex> BuildShapeMesh(MeshShape shape);

inline constexpr int kShapeCount = static_cast<int>(MeshShape::Marker) + 1;

}  // namespace platform::render
