/*
 * Applies a skin's colours, light and fog to the camera and render settings. Init does the work as
 * a coroutine, started on enabling, after scene events and from Update for as long as no camera
 * object is held. Since several runs can overlap, each one simply writes the same settings again.
 */
#include "race/track_options.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/quaternion.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "race/camera_boost_colors.h"

namespace race {

using platform::engine::GameObject;
using platform::engine::LoadSceneMode;
using platform::engine::Scene;
using platform::engine::SceneManager;
using platform::render::Camera;
using platform::render::Light;
using platform::render::RenderSettings;

namespace {
bool IsSkinnedScene(const Scene& s) { return s.Name() == "TempScene" || s.Name() == "RaceScene"; }
}  // namespace

void TrackOptions::OnEnable() {
  StartCoroutine(Init(0.1f));
  // The handlers hold a weak reference and test it, so an event that arrives after the component
  // is gone does nothing.
  platform::engine::WeakRef<TrackOptions> self(this);
  subscriptions_ += SceneManager::SceneLoaded().Connect([self](Scene scene, LoadSceneMode) {
    if (TrackOptions* o = self.Get(); o && IsSkinnedScene(scene)) o->StartCoroutine(o->Init(1.0f));
  });
  // Tests the scene being left, not the one entered.
  subscriptions_ += SceneManager::ActiveSceneChanged().Connect([self](Scene previous, Scene) {
    if (TrackOptions* o = self.Get(); o && IsSkinnedScene(previous)) o->StartCoroutine(o->Init(0.0f));
  });
}

// Without this, enabling again would add a second set of handlers.
void TrackOptions::OnDisable() { subscriptions_.Clear(); }

void TrackOptions::Update() {
  if (!cameraObject) {
    StartCoroutine(Init(0.0f));
    return;
  }
  // In TempScene the colour is written every frame, so a changed bgColor shows at once.
  if (Camera* cam = camera.Get(); cam && SceneManager::GetActiveScene().Name() == "TempScene") {
    cam->backgroundColor = bgColor;
    RenderSettings::Current().fogColor = cam->backgroundColor;
  }
}

void TrackOptions::SetCameraSettings() {
  RenderSettings::Current().fogColor = bgColor;
  if (Camera* cam = camera.Get()) cam->backgroundColor = bgColor;
}

platform::engine::Routine TrackOptions::Init(float addDelay) {
  // Even without a delay one frame passes before the camera is looked up.
  if (addDelay > 0.0f) co_await platform::engine::WaitForSecondsRealtime{addDelay};
  else co_await platform::engine::NextFrame{};
  GameObject* cam = GameObject::Find("CustomizableCamera");
  if (!cam) {
    // Update asks again every frame until the camera comes; one line says it.
    if (!cameraMissingLogged_) platform::engine::Log::Error("CustomizableCamera error");
    cameraMissingLogged_ = true;
    co_return;
  }
  // Reset so that a camera lost later is reported once more.
  cameraMissingLogged_ = false;
  cameraObject = cam;
  camera = cam->GetComponent<Camera>();
  // A camera with boost colours is handed both colours; otherwise the background is written
  // directly.
  if (auto* boost = cam->GetComponent<ICameraBoostColors>()) boost->SetColors(bgColor, boostColor);
  else SetCameraSettings();
  if (Light* light = Light::Sun()) {
    light->GetTransform()->SetLocalRotation(platform::engine::Quaternion::Euler(lightAngle.x, lightAngle.y, 0.0f));
    light->color = lightColor;
    light->intensity = lightIntensity;
    light->shadowStrength = shadowStrength;
  }
  RenderSettings::Current().ambientLight = ambientColor;
  RenderSettings::Current().fog = true;
  // The wait may span a scene change, so the current settings are fetched anew and fog is switched
  // on again.
  co_await platform::engine::WaitUntil{[] { return IsSkinnedScene(SceneManager::GetActiveScene()); }};
  RenderSettings::Current().fog = true;
}

}  // namespace race
