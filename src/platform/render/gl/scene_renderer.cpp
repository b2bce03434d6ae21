/*
 * Turns the registered meshes into one instanced draw per shape that occurs in the frame. The
 * constructor builds the program and, for each shape, a vertex array joining its fixed corner data
 * to a buffer of instances. Draw clears the viewport and, when there is a camera, calls Collect,
 * which sorts the meshes into batches_ by shape and notes mirrored ones; it then sets camera,
 * light and fog, uploads each filled batch and draws it. After drawing it turns culling, depth
 * test and scissor off for the UI that follows.
 */
#include "platform/render/gl/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/engine/quaternion.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/vector3.h"
#include "platform/render/camera.h"
#include "platform/render/gl/gl_program.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/projection.h"
#include "platform/render/render_registry.h"
#include "platform/render/render_settings.h"

namespace platform::render::gl {

namespace {

using engine::Quaternion;
using engine::Vector3;

// Every shape is flat shaded, so the light is worked out once a corner; fog
// goes by depth along the view, which a triangle interpolates exactly. The
// software renderer's cost is mostly per pixel: the fragments only mix.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iPosition;
layout(location = 4) in vec4 iRotation;
layout(location = 5) in vec4 iScale;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamera;
uniform vec3 uForward;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec2 uFog;
out vec3 vColor;
out float vFog;
vec3 Rotate(vec4 q, vec3 v) {
  vec3 t = 2.0 * cross(q.xyz, v);
  return v + q.w * t + cross(q.xyz, t);
}
void main() {
  vec3 world = iPosition.xyz + Rotate(iRotation, aPosition * iScale.xyz);
  gl_Position = uViewProj * vec4(world, 1.0);
  vec3 n = normalize(Rotate(iRotation, aNormal / iScale.xyz));
  float lit = max(dot(n, -uLightDir), 0.0);
  vColor = mix(aColor.rgb, aColor.rgb * iColor.rgb, aColor.a) * (uAmbient + uLightColor * lit);
  vFog = dot(world - uCamera, uForward) * uFog.x + uFog.y;
}
)";

// The fog is clamped here and not at the corners: along a triangle running from -0.5 to 1.5 it
// must reach 0 and 1 partway, which corners clamped beforehand would stretch over the whole
// length.
constexpr const char* kFragment = R"(#version 330 core
in vec3 vColor;
in float vFog;
uniform vec3 uFogColor;
out vec4 outColor;
void main() {
  outColor = vec4(mix(vColor, uFogColor, clamp(vFog, 0.0, 1.0)), 1.0);
}
)";

// Keeps a scale at least 0.0001 from zero, with its sign, as the vertex shader divides the normal
// by it: 0 becomes 0.0001, -0.00002 becomes -0.0001 and 0.5 passes unchanged.
float AwayFromZero(float v) { return std::fabs(v) < 1e-4f ? (v < 0.0f ? -1e-4f : 1e-4f) : v; }

}  // namespace

SceneRenderer::SceneRenderer() {
  program_ = BuildProgram(kVertex, kFragment);
  viewProj_ = glGetUniformLocation(program_, "uViewProj");
  cameraPos_ = glGetUniformLocation(program_, "uCamera");
  lightDir_ = glGetUniformLocation(program_, "uLightDir");
  lightColor_ = glGetUniformLocation(program_, "uLightColor");
  ambient_ = glGetUniformLocation(program_, "uAmbient");
  fogColor_ = glGetUniformLocation(program_, "uFogColor");
  forward_ = glGetUniformLocation(program_, "uForward");
  fog_ = glGetUniformLocation(program_, "uFog");
  for (int s = 0; s < kShapeCount; ++s) {
    Shape& shape = shapes_[static_cast<std::size_t>(s)];
    const std::vector<ShapeVertex> mesh = BuildShapeMesh(static_cast<MeshShape>(s));
    shape.vertexCount = static_cast<GLsizei>(mesh.size());
    glGenVertexArrays(1, &shape.vao);
    glBindVertexArray(shape.vao);
    glGenBuffers(1, &shape.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, shape.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(ShapeVertex)), mesh.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
                          reinterpret_cast<void*>(offsetof(ShapeVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(ShapeVertex),
                          reinterpret_cast<void*>(offsetof(ShapeVertex, normal)));
    glEnableVertexAttribArray(2);
    // Bytes are normalised to 0..1. The shader uses the corner's alpha as the share of the
    // instance's tint: at 0 the corner keeps its own colour, at 1 it is multiplied by the paint.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ShapeVertex),
                          reinterpret_cast<void*>(offsetof(ShapeVertex, color)));
    glGenBuffers(1, &shape.instances);
    glBindBuffer(GL_ARRAY_BUFFER, shape.instances);
    // Locations 3 to 6 take the four vec4s of Instance at byte offsets 0, 16, 32 and 48, so its
    // fields must keep this order and size.
    for (int a = 0; a < 4; ++a) {
      glEnableVertexAttribArray(static_cast<GLuint>(3 + a));
      glVertexAttribPointer(static_cast<GLuint>(3 + a), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                            reinterpret_cast<void*>(static_cast<std::size_t>(a) * 4 * sizeof(float)));
      // A divisor of 1 steps these once an instance, not once a corner.
      glVertexAttribDivisor(static_cast<GLuint>(3 + a), 1);
    }
    // Room for every block a long track shows at once: frames do not allocate.
    batches_[static_cast<std::size_t>(s)].reserve(1024);
  }
  glBindVertexArray(0);
}

SceneRenderer::~SceneRenderer() {
  for (Shape& s : shapes_) {
    glDeleteBuffers(1, &s.instances);
    glDeleteBuffers(1, &s.vertices);
    glDeleteVertexArrays(1, &s.vao);
  }
  glDeleteProgram(program_);
}

void SceneRenderer::Collect() {
  // Clearing keeps the vectors' capacity, so a steady scene fills them without allocating.
  for (auto& b : batches_) b.clear();
  mirrored_.fill(false);
  const float now = engine::Time::ScaledTime();
  for (const MeshRenderer* m : RenderRegistry::Current().meshes) {
    const engine::Color c = m->PaintColor();
    // The hit blink fades the colour out: half faded is gone.
    if (c.a < 0.5f) continue;
    const engine::Transform* t = m->GetTransform();
    Quaternion q = t->Rotation();
    // The turn is multiplied on the right, so it goes about the object's own up axis before its
    // rotation applies. The remainder keeps the angle small: a spin of 90 at time 5 gives 450,
    // taken as 90.
    if (m->spin != 0.0f) q = q * Quaternion::AngleAxis(std::fmod(now * m->spin, 360.0f), Vector3::up());
    const Vector3 lossy = t->LossyScale();
    // The offset turns with q, spin included, so a mesh set off its pivot circles the pivot.
    const Vector3 centre = t->Position() + q * Vector3::Scale(lossy, m->center);
    const Vector3 scale = Vector3::Scale(lossy, m->size);
    const auto shape = static_cast<std::size_t>(m->shape);
    if (shape >= batches_.size()) continue;
    // One or three negative axes mirror the mesh, two only turn it: (-1, 1, 1) gives -1, (-1, -1,
    // 1) gives 1. One such mesh marks its shape's whole batch.
    if (scale.x * scale.y * scale.z < 0.0f) mirrored_[shape] = true;
    batches_[shape].push_back(Instance{{centre.x, centre.y, centre.z, 1.0f},
                                       {q.x, q.y, q.z, q.w},
                                       {AwayFromZero(scale.x), AwayFromZero(scale.y), AwayFromZero(scale.z), 1.0f},
                                       {c.r, c.g, c.b, 1.0f}});
  }
}

void SceneRenderer::Draw(const PixelRect& viewport, int framebufferWidth, int framebufferHeight,
                         engine::Color fallback, FrameStats& stats) {
  const Camera* camera = Camera::Main();
  const engine::Color bg = camera ? camera->backgroundColor : fallback;
  // The rectangle counts from the top, GL from the bottom: in a framebuffer 720 high, y 40 with
  // height 600 starts at 720 - 40 - 600 = 80.
  const GLint glY = framebufferHeight - viewport.y - viewport.height;
  glViewport(viewport.x, glY, viewport.width, viewport.height);
  glClearColor(bg.r, bg.g, bg.b, 1.0f);
  // A whole clear is the software renderer's cheap one; a clipped clear
  // fills pixels. Nothing else reads the depth, so it is always cleared whole.
  glDisable(GL_SCISSOR_TEST);
  if (viewport.x == 0 && viewport.y == 0 && viewport.width == framebufferWidth && viewport.height == framebufferHeight) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport.x, glY, viewport.width, viewport.height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (!camera) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }

  Collect();
  const engine::Transform* ct = camera->GetTransform();
  const float aspect = static_cast<float>(viewport.width) / static_cast<float>(std::max(viewport.height, 1));
  const Mat4 viewProj = camera->ViewProjection(aspect);
  const RenderSettings& settings = RenderSettings::Current();
  // This direction and white light stand when the scene has no sun.
  Vector3 lightDir = Quaternion::Euler(50.0f, -30.0f, 0.0f) * Vector3::forward();
  engine::Color light = engine::Color::white();
  if (const Light* sun = Light::Sun()) {
    // This is the way the light travels; the shader negates it to face the source.
    lightDir = sun->GetTransform()->Forward();
    light = sun->color * sun->intensity;
  }
  const Vector3 eye = ct->Position();

  glUseProgram(program_);
  glUniformMatrix4fv(viewProj_, 1, GL_FALSE, viewProj.m);
  glUniform3f(cameraPos_, eye.x, eye.y, eye.z);
  glUniform3f(lightDir_, lightDir.x, lightDir.y, lightDir.z);
  glUniform3f(lightColor_, light.r, light.g, light.b);
  glUniform3f(ambient_, settings.ambientLight.r, settings.ambientLight.g, settings.ambientLight.b);
  glUniform3f(fogColor_, settings.fogColor.r, settings.fogColor.g, settings.fogColor.b);
  const Vector3 forward = ct->Forward();
  glUniform3f(forward_, forward.x, forward.y, forward.z);
  // Linear from the start to the end distance: depth * x + y, clamped.
  const float range = settings.fogEndDistance - settings.fogStartDistance;
  // A start of 20 and an end of 120 give 0.01 and -0.2, so depth 70 is 0.7 - 0.2 = 0.5, half
  // fogged. An empty range would divide by zero and a reversed one turn the fog round, so both
  // count as no fog: two zeros make the factor 0 at any depth.
  if (settings.fog && range > 0.0f) glUniform2f(fog_, 1.0f / range, -settings.fogStartDistance / range);
  else glUniform2f(fog_, 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  // Every shape is closed or seen from its face, so faces turned away are
  // left out before they cost pixels. The engine's axes are left-handed: a
  // face turned to the camera runs clockwise on the screen.
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  for (std::size_t s = 0; s < shapes_.size(); ++s) {
    const std::vector<Instance>& batch = batches_[s];
    if (batch.empty()) continue;
    Shape& shape = shapes_[s];
    glBindBuffer(GL_ARRAY_BUFFER, shape.instances);
    const auto bytes = static_cast<GLsizeiptr>(batch.size() * sizeof(Instance));
    if (batch.size() > shape.capacity) {
      // Doubling keeps regrowth rare: 1000 instances held and 1001 needed make 2000. The buffer
      // keeps its name, so the vertex array still points at it.
      shape.capacity = std::max(batch.size(), shape.capacity * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shape.capacity * sizeof(Instance)), nullptr,
                   GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, batch.data());
    glBindVertexArray(shape.vao);
    // A mirrored instance turns its faces' order round.
    if (mirrored_[s]) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    glDrawArraysInstanced(GL_TRIANGLES, 0, shape.vertexCount, static_cast<GLsizei>(batch.size()));
    ++stats.drawCalls;
    stats.meshes += static_cast<int>(batch.size());
  }
  glBindVertexArray(0);
  // The UI pass does not set culling itself, so it relies on this being off.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace platform::render::gl
