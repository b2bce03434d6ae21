// The game in its window, as blockdrift --window runs it: the real
// composition root against the scripted game server, the game's own window,
// renderer and input layer. Frames are read back as pixels; taps are SDL
// mouse events that go through the window's input path and the UI hit test.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/game_window.h"
#include "app/scripted_server_game.h"
#include "multiplayer/race_runner.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/render/camera.h"
#include "platform/render/gl/glyph_atlas.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/view.h"
#include "race/block_controller.h"
#include "race/car_controller.h"
#include "race/car_place_view.h"
#include "race/game_presenter.h"
#include "race/level_generator.h"
#include "race/track_options.h"
#include "race/ui_race.h"
#include "race/ui_result_personal.h"
#include "race/ui_match_making.h"
#include "app/local_server_game.h"
#include "support/design_tables_fixture.h"
#include "support/frame_capture.h"

namespace {

namespace en = platform::engine;
namespace pu = platform::ui;
using en::Vector2;
using en::Vector3;

// The menu over the showroom for a player past the tutorial, with energy.
constexpr const char* kAttributes = R"({"data":[{"key":"level","val":1},{"key":"energy","val":5}]})";
constexpr const char* kCars =
    R"({"actionID":"car.get","blueprints":[],"materials":[],"cars":[{"id":901,"itemID":11,"grade":1,"parts":[]}]})";

en::GameObject* FindNode(std::string_view name) {
  for (auto* rect : en::Object::FindObjectsOfType<pu::RectTransform>())
    if (rect->GetGameObject()->Name() == name) return rect->GetGameObject();
  return nullptr;
}

std::vector<std::uint32_t> Codepoints(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Hue in degrees of a colour that has one (saturation above a tenth).
std::optional<float> Hue(float r, float g, float b) {
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi <= 0.0f || (hi - lo) / hi < 0.1f) return std::nullopt;
  const float d = hi - lo;
  float h = hi == r ? std::fmod((g - b) / d, 6.0f) : hi == g ? (b - r) / d + 2.0f : (r - g) / d + 4.0f;
  h *= 60.0f;
  return h < 0.0f ? h + 360.0f : h;
}

float HueDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 360.0f - d);
}

// Near-white text pixels in every one of `bands` slices across the extent of
// the white ink in the box: a word shown whole, nothing drawn over its middle.
int InkedBands(const test_support::Frame& f, int x0, int y0, int x1, int y1, int bands) {
  int first = f.width, last = -1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (const auto p = f.At(x, y); std::min({p.r, p.g, p.b}) > 200) first = std::min(first, x), last = std::max(last, x);
  if (first >= last) return 0;
  int inked = 0;
  for (int i = 0; i < bands; ++i) {
    const int a = first + (last + 1 - first) * i / bands, b = first + (last + 1 - first) * (i + 1) / bands;
    inked += f.Share(a, y0, b, y1, {255, 255, 255}, 55) > 0.0;
  }
  return inked;
}

class GameWindowTest : public test_support::ScriptedServerGame {
 protected:
  void SetUp() override {
    ScriptedServerGame::SetUp();
    script.Set("attr.getAll", "ok", kAttributes);
    script.Set("action.run/car.get", "ok", kCars);
  }
  void TearDown() override {
    frames.reset();
    window.reset();
    ScriptedServerGame::TearDown();
  }

  // The game started as blockdrift starts it, its frames run by the game's
  // own frame driver on the fixed clock (which waits for the loopback
  // server's answers, never ahead of them).
  void Start(int tutor) {
    frames.reset();
    Boot(tutor, true);
    frames.emplace(driver->Engine(), &driver->Clock());
  }
  void End() {
    frames.reset();
    Stop();
  }

  // The game's window at `w` x `h`: a real one under the virtual X server,
  // SDL's offscreen one elsewhere (the input path is the same).
  void OpenWindow(int w = 540, int h = 960) {
    app::GameWindowOptions o;
    o.offscreen = !platform::render::gl::Window::HasDisplay();
    o.width = w;
    o.height = h;
    o.pictures = test_support::BuildPackageFolder() / "pictures";
    std::string error;
    window = app::GameWindow::Open(o, error);
    ASSERT_TRUE(window) << "no window with OpenGL 3.3: " << error;
  }

  // One frame as the game runs one: the window's events, then the engine.
  void Frame() {
    window->TakeInput();
    frames->Frame();
  }
  bool FramesUntil(const std::function<bool()>& done, int frames = 4000) {
    for (int i = 0; i < frames && !done(); ++i) Frame();
    return done();
  }

  test_support::Frame Capture() {
    test_support::Frame f;
    window->Capture(f.rgba, f.width, f.height);
    return f;
  }

  // Window pixels of a node's rectangle, from the top left.
  struct Box {
    int x0, y0, x1, y1;
  };
  Box WindowBox(const pu::RectTransform* rect) const {
    const en::Rect r = rect->WorldRect();
    const auto m = window->Mapping();
    const Vector2 a = m.scaler.CanvasToWindow({r.x, r.y + r.height}), b = m.scaler.CanvasToWindow({r.x + r.width, r.y});
    return {static_cast<int>(std::ceil(a.x)), static_cast<int>(std::ceil(a.y)), static_cast<int>(b.x),
            static_cast<int>(b.y)};
  }

  // SDL's own mouse events at a point of the UI, in the window's points.
  void Mouse(Uint32 type, Vector2 canvasPoint) {
    const auto m = window->Mapping();
    const Vector2 px = m.scaler.CanvasToWindow(canvasPoint);
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(std::lround(px.x / m.pixelsPerPoint));
    const int y = static_cast<int>(std::lround(px.y / m.pixelsPerPoint));
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = window->Window().Id();
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.windowID = window->Window().Id();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void Click(Vector2 canvasPoint) {
    Mouse(SDL_MOUSEMOTION, canvasPoint);
    Mouse(SDL_MOUSEBUTTONDOWN, canvasPoint);
    Frame();
    Mouse(SDL_MOUSEBUTTONUP, canvasPoint);
    Frame();
  }

  void BootToMenu() {
    Start(0);
    ASSERT_TRUE(FramesUntil([] {
      en::GameObject* start = FindNode("StartButton");
      return start && start->ActiveInHierarchy() && en::SceneManager::GetActiveScene().Name() == "TempScene" &&
             !en::SceneManager::IsSceneLoaded("Main");
    })) << "the menu over the showroom, its start button shown; active scene "
        << en::SceneManager::GetActiveScene().Name() << ", Main loaded " << en::SceneManager::IsSceneLoaded("Main")
        << ", start button " << (FindNode("StartButton") != nullptr);
    // The start button's show animation and the counters' tweens end.
    for (int i = 0; i < 120; ++i) Frame();
  }

  // The player's car in the picture, in its paint, on the road's grey.
  void ExpectPaintedCarOnTheRoad(race::CarController* car, const test_support::Frame& f) {
    const platform::render::Camera* camera = platform::render::Camera::Main();
    ASSERT_NE(camera, nullptr);
    const auto m = window->Mapping();
    const platform::render::PixelRect view = m.scaler.Viewport();
    auto toWindow = [&](Vector3 world) {
      const Vector3 p = camera->WorldToViewportPoint(world, 1080.0f / 1920.0f);
      return Vector2{static_cast<float>(view.x) + p.x * static_cast<float>(view.width),
                     static_cast<float>(view.y) + (1.0f - p.y) * static_cast<float>(view.height)};
    };
    const Vector3 at = car->GetTransform()->Position();
    const Vector2 carPx = toWindow(at + Vector3{0, 0.8f, 0});
    ASSERT_GT(camera->WorldToViewportPoint(at, 1080.0f / 1920.0f).z, 0.0f) << "the car in front of the camera";
    ASSERT_TRUE(carPx.x > view.x && carPx.x < view.x + view.width && carPx.y > view.y && carPx.y < view.y + view.height)
        << "the player's car is in the picture";
    // The car's paint on its body.
    auto* body = car->GetGameObject()->GetComponentInChildren<platform::render::MeshRenderer>();
    ASSERT_NE(body, nullptr);
    const en::Color paint = body->PaintColor();
    const std::optional<float> paintHue = Hue(paint.r, paint.g, paint.b);
    ASSERT_TRUE(paintHue) << "a painted car";
    const int cx = static_cast<int>(carPx.x), cy = static_cast<int>(carPx.y), reach = view.width / 12;
    long painted = 0;
    for (int y = cy - reach; y < cy + reach; ++y)
      for (int x = cx - reach; x < cx + reach; ++x) {
        const auto p = f.At(x, y);
        if (auto h = Hue(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f); h && HueDistance(*h, *paintHue) < 20.0f) ++painted;
      }
    EXPECT_GT(painted, reach * reach / 4) << "the paint colour about the car";
    // Where the car drives on, just ahead of it: the road, a grey without hue.
    const Vector2 groundPx = toWindow(at + car->GetTransform()->Forward() * 5.0f);
    const int gx = static_cast<int>(groundPx.x), gy = static_cast<int>(groundPx.y), g = view.width / 30;
    long grey = 0, all = 0;
    for (int y = gy - g; y < gy + g; ++y)
      for (int x = gx - g; x < gx + g; ++x) {
        const auto p = f.At(x, y);
        ++all;
        const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
        grey += hi > 40 && hi < 200 && hi - lo < hi / 5;
      }
    EXPECT_GT(static_cast<double>(grey) / static_cast<double>(all), 0.6) << "the road's grey under the car";
  }

  // A hint's text drawn across its panel, in white letters.
  void ExpectHintReads(const en::GameObject* hint, const test_support::Frame& f) {
    ASSERT_NE(hint, nullptr);
    auto* text = hint->GetComponentInChildren<pu::Label>();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->Text(), "null");
    const Box b = WindowBox(pu::RectTransform::Of(text->GetGameObject()));
    EXPECT_GE(InkedBands(f, b.x0, b.y0, b.x1, b.y1, 10), 9) << hint->Name() << ": " << text->Text();
  }

  std::unique_ptr<app::GameWindow> window;
  std::optional<app::FrameDriver> frames;
};

TEST_F(GameWindowTest, TheMenusStartButtonShowsItsCyrillicLabelInGlyphsInsideTheButton) {
  OpenWindow();
  BootToMenu();
  en::GameObject* button = FindNode("StartButton");
  ASSERT_NE(button, nullptr);
  auto* label = button->GetComponentInChildren<pu::Label>();
  ASSERT_NE(label, nullptr);
  const std::vector<std::uint32_t> letters = Codepoints(label->Text());
  ASSERT_TRUE(std::any_of(letters.begin(), letters.end(), [](std::uint32_t c) { return c >= 0x400 && c < 0x500; }))
      << "the game's own language: " << label->Text();
  platform::render::gl::GlyphAtlas fonts;
  for (std::uint32_t c : letters) EXPECT_TRUE(c == ' ' || fonts.Provides(c)) << "U+" << std::hex << c;

  const test_support::Frame f = Capture();
  const Box b = WindowBox(pu::RectTransform::Of(button));
  const Box text = WindowBox(pu::RectTransform::Of(label->GetGameObject()));
  ASSERT_GT(b.x1 - b.x0, 20);
  // Text pixels inside the button: a label in white over the button's face.
  const long ink = f.Ink(std::max(b.x0, text.x0), std::max(b.y0, text.y0), std::min(b.x1, text.x1),
                         std::min(b.y1, text.y1));
  EXPECT_GT(ink, 40) << "the label drawn in the button";
  EXPECT_GT(f.Share(b.x0, b.y0, b.x1, b.y1, {255, 255, 255}, 40), 0.003) << "in white letters";
  // A letter's worth of ink all along the text, not one box or a blank.
  const int bands = static_cast<int>(letters.size());
  EXPECT_GE(InkedBands(f, b.x0, b.y0, b.x1, b.y1, bands), bands - 1) << "letters across the label";
}

// A window of another shape letterboxes the game; a click at the start
// button's place in it goes through SDL, the window's mapping and the hit
// test, and starts the search.
TEST_F(GameWindowTest, AResizedWindowKeepsEveryCanvasInsideItAndAClickOnTheStartButtonStartsTheSearch) {
  OpenWindow();
  BootToMenu();
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{720, 640}, Size{360, 900}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    window->Window().Resize(s.w, s.h);
    ASSERT_TRUE(FramesUntil([&] {
      int w = 0, h = 0;
      window->Window().DrawableSize(w, h);
      return w == s.w && h == s.h;
    }, 600)) << "the window takes its new size";
    const test_support::Frame f = Capture();
    ASSERT_EQ(f.width, s.w);
    ASSERT_EQ(f.height, s.h);
    const platform::render::PixelRect view = window->Mapping().scaler.Viewport();
    EXPECT_TRUE(view.x >= 0 && view.y >= 0 && view.x + view.width <= s.w && view.y + view.height <= s.h);
    EXPECT_TRUE(view.width == s.w || view.height == s.h) << "as large as the window allows";
    for (const pu::Canvas* canvas : en::Object::FindObjectsOfType<pu::Canvas>()) {
      if (!canvas->IsRootCanvas()) continue;
      const Box b = WindowBox(pu::RectTransform::Of(canvas->GetGameObject()));
      EXPECT_TRUE(b.x0 >= view.x - 1 && b.y0 >= view.y - 1 && b.x1 <= view.x + view.width + 1 &&
                  b.y1 <= view.y + view.height + 1)
          << canvas->GetGameObject()->Name();
    }
    // Beside the game's rectangle only the bars' colour.
    const platform::engine::Color32 bars{10, 13, 20};
    const bool wide = view.x > 0;
    const Box left = wide ? Box{0, 0, view.x, s.h} : Box{0, 0, s.w, view.y};
    const Box right = wide ? Box{view.x + view.width, 0, s.w, s.h} : Box{0, view.y + view.height, s.w, s.h};
    for (const Box& bar : {left, right})
      if (bar.x1 > bar.x0 && bar.y1 > bar.y0) {
        EXPECT_GT(f.Share(bar.x0, bar.y0, bar.x1, bar.y1, bars, 3), 0.999);
      }
  }
  ASSERT_EQ(script.Count("matchmaking.add"), 0);
  const en::Rect r = pu::RectTransform::Of(FindNode("StartButton"))->WorldRect();
  Click({r.x + r.width / 2, r.y + r.height / 2});
  EXPECT_TRUE(FramesUntil([&] { return script.Count("matchmaking.add") == 1; }, 600)) << "the click started the search";

  // The search screen with an opponent found while its slot still searches:
  // each name reads whole on its card.
  auto* screen = race::UiMatchMaking::Instance();
  ASSERT_NE(screen, nullptr);
  services::MatchmakingUser rival;
  rival.name = "Throttle";
  rival.id = 77;
  rival.avatarID = 2;
  ASSERT_TRUE(FramesUntil([] { return pu::View::IsViewVisible("Vireka", "MatchMaking"); }, 600));
  screen->SetData({rival});
  // The screens' fades end.
  for (int i = 0; i < 90; ++i) Frame();
  const test_support::Frame searching = Capture();
  for (int slot = 1; slot <= 2; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    en::GameObject* card = FindNode("Slot" + std::to_string(slot));
    ASSERT_NE(card, nullptr);
    auto* name = card->GetTransform()->Find("Name")->GetGameObject()->GetComponent<pu::Label>();
    ASSERT_TRUE(name && name->GetGameObject()->ActiveInHierarchy());
    const Box b = WindowBox(pu::RectTransform::Of(name->GetGameObject()));
    const int letters = static_cast<int>(Codepoints(name->Text()).size());
    ASSERT_GT(letters, 2) << name->Text();
    EXPECT_GE(InkedBands(searching, b.x0, b.y0, b.x1, b.y1, letters), letters - 1) << name->Text();
  }
}

// The tutorial race, driven only by SDL clicks: the player's car on the
// road in its paint, a click in a corner's drift window starts a drift, and
// a block the culling switched off is not drawn.
TEST_F(GameWindowTest, TheTutorialRaceShowsThePaintedCarOnTheRoadAClickDriftsAndACulledBlockIsNotDrawn) {
  OpenWindow();
  Start(1);
  ASSERT_TRUE(FramesUntil([] { return en::SceneManager::IsSceneLoaded("RaceScene"); })) << "the tutorial race";
  en::WeakRef<race::CarController> local;
  std::unique_ptr<multiplayer::Autopilot> pilot;
  multiplayer::RaceFinger finger;
  bool down = false, pressedInRace = false, driftBeforePress = false, drifted = false;
  int framesWithCar = 0;
  bool startHintRead = false, tapHintRead = false;
  // Off every control of the race's screens: the road below the car.
  const Vector2 road{540, 700};
  for (int i = 0; i < 60 * 60 && !drifted; ++i) {
    if (!local)
      for (auto* car : en::Object::FindObjectsOfType<race::CarController>())
        if (car->IsLocalPlayer()) {
          local = en::WeakRef<race::CarController>(car);
          pilot = std::make_unique<multiplayer::Autopilot>(en::Object::FindObjectOfType<race::LevelGenerator>(), car);
        }
    auto* presenter = en::Object::FindObjectOfType<race::GamePresenter>();
    const multiplayer::RaceFinger::Touch touch = finger.Next(pilot.get(), presenter);
    const Vector2 at = touch.at.x < -1000.0f ? road : touch.at;
    if (touch.down != down) {
      Mouse(SDL_MOUSEMOTION, at);
      Mouse(touch.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, at);
      down = touch.down;
      pressedInRace = pressedInRace || (down && presenter && presenter->_isGameStarted);
    }
    Frame();
    auto* hud = en::Object::FindObjectOfType<race::UiRace>();
    if (race::CarController* car = local.Get(); car && ++framesWithCar == 30) {
      SCOPED_TRACE("at the start");
      ExpectPaintedCarOnTheRoad(car, Capture());
    }
    // Each hint as it first comes: the one before the start, the corner's.
    if (hud && !startHintRead && race::UiRace::IsHintShown(hud->_startView)) {
      startHintRead = true;
      ExpectHintReads(hud->_startView.Get(), Capture());
    }
    if (hud && !tapHintRead && race::UiRace::IsHintShown(hud->_tapView)) {
      tapHintRead = true;
      ExpectHintReads(hud->_tapView.Get(), Capture());
    }
    if (race::CarController* car = local.Get()) {
      if (car->IsDrifting() && !pressedInRace) driftBeforePress = true;
      drifted = car->IsDrifting();
    }
  }
  ASSERT_TRUE(local) << "the player's car";
  EXPECT_TRUE(startHintRead) << "the hint before the start came";
  EXPECT_TRUE(tapHintRead) << "the corner's hint came";
  EXPECT_TRUE(drifted) << "a click in the drift window starts a drift";
  EXPECT_FALSE(driftBeforePress) << "no drift before the first click";
  // Out of the drift, back on a straight.
  ASSERT_TRUE(FramesUntil([&] { return local && !local->IsDrifting(); }, 600));
  for (int i = 0; i < 30; ++i) Frame();

  race::CarController* car = local.Get();
  ASSERT_NE(car, nullptr);
  const test_support::Frame f = Capture();
  ExpectPaintedCarOnTheRoad(car, f);
  // The hints asked to hide are gone from the picture.
  auto* hud = en::Object::FindObjectOfType<race::UiRace>();
  ASSERT_NE(hud, nullptr);
  for (const auto* hint : {&hud->_startView, &hud->_tapView}) {
    EXPECT_FALSE(race::UiRace::IsHintShown(*hint));
    const Box b = WindowBox(pu::RectTransform::Of(hint->Get()));
    EXPECT_LT(f.Share(b.x0, b.y0, b.x1, b.y1, {250, 133, 26}, 30), 0.05) << (*hint)->Name() << " drawn";
    EXPECT_LT(f.Share(b.x0, b.y0, b.x1, b.y1, {18, 26, 51}, 30), 0.3) << (*hint)->Name() << " drawn";
  }

  // The blocks the culling switched off are left out of the frame: the
  // meshes drawn grow by theirs only when they are switched on again.
  const int drawn = window->Renderer().Stats().meshes;
  std::vector<platform::render::MeshRenderer*> culled;
  for (race::BlockController* block : en::Object::FindObjectsOfType<race::BlockController>())
    for (auto* r : block->GetGameObject()->GetComponentsInChildren<platform::render::MeshRenderer>(false))
      if (!r->Enabled() && r->PaintColor().a >= 0.5f) culled.push_back(r);
  ASSERT_FALSE(culled.empty()) << "blocks out of the culling's reach";
  for (auto* r : culled) r->SetEnabled(true);
  Capture();
  EXPECT_EQ(window->Renderer().Stats().meshes, drawn + static_cast<int>(culled.size()));
  for (auto* r : culled) r->SetEnabled(false);
  EXPECT_TRUE(Capture().rgba == f.rgba) << "the same picture with the culled blocks off again";
  EXPECT_EQ(window->Renderer().Stats().meshes, drawn);
}

// The same scene, drawn from a fresh start of the game on the fixed clock
// twice, is the same picture.
TEST_F(GameWindowTest, TheMenuDrawnTwiceFromTheSameStartIsTheSamePicture) {
  OpenWindow();
  std::vector<std::vector<std::uint8_t>> shots;
  for (int run = 0; run < 2; ++run) {
    BootToMenu();
    for (int i = 0; i < 240; ++i) Frame();
    shots.push_back(Capture().rgba);
    End();
  }
  EXPECT_TRUE(shots[0] == shots[1]);
}

// A race from the menu against the local game server, as the autopilot's
// journey plays it in the window: once the countdown is over, only the
// race's screens are drawn, the cars carry their place markers and the
// boost pads the skin's boost colour.
class GameWindowRaceTest : public ::testing::Test, protected test_support::LocalServerGame {
 protected:
  void SetUp() override { StartServer("window-client-key"); }
  void TearDown() override { StopAll(); }
};

TEST_F(GameWindowRaceTest, ARaceFromTheMenuShowsOnlyTheRacesScreensAndTheCarsMarkers) {
  app::GameWindowOptions o;
  o.offscreen = !platform::render::gl::Window::HasDisplay();
  o.pictures = test_support::BuildPackageFolder() / "pictures";
  std::string error;
  std::unique_ptr<app::GameWindow> window = app::GameWindow::Open(o, error);
  ASSERT_TRUE(window) << error;
  StartGame();
  ASSERT_TRUE(en::SceneManager::LoadScene(0));
  app::FrameDriver frames(driver->Engine(), &driver->Clock());
  int racesStarted = 0;
  bool checked = false;
  app::JourneyOptions options;
  options.interrupted = [&] { return checked; };
  // A node's rectangle in window pixels.
  auto box = [&](const en::GameObject* go) {
    const en::Rect r = pu::RectTransform::Of(go)->WorldRect();
    const auto m = window->Mapping();
    const Vector2 a = m.scaler.CanvasToWindow({r.x, r.y + r.height}), b = m.scaler.CanvasToWindow({r.x + r.width, r.y});
    return std::array<int, 4>{static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x), static_cast<int>(b.y)};
  };
  bool resultsRead = false;
  options.onStep = [&](int, const app::JourneyStep& step) {
    if (step.name == "results" && racesStarted >= 2) {
      // The own result: its place in white figures, the continue button's word on it.
      checked = true;
      resultsRead = true;
      test_support::Frame f;
      window->Capture(f.rgba, f.width, f.height);
      auto* personal = en::Object::FindObjectOfType<race::UiResultPersonal>();
      ASSERT_NE(personal, nullptr);
      const auto place = box(personal->placeText->GetGameObject());
      EXPECT_GT(f.Share(place[0], place[1], place[2], place[3], {255, 255, 255}, 40), 0.02)
          << "the place " << personal->placeText->Text();
      en::GameObject* button = personal->continueBt->GetGameObject();
      auto* word = button->GetComponentInChildren<pu::Label>();
      ASSERT_NE(word, nullptr);
      EXPECT_NE(word->Text(), "null");
      const auto b = box(button);
      EXPECT_GT(f.Share(b[0], b[1], b[2], b[3], {250, 148, 31}, 20), 0.4) << "the button's face";
      EXPECT_GT(f.Share(b[0], b[1], b[2], b[3], {255, 255, 255}, 40), 0.02) << "its word " << word->Text();
      return;
    }
    if (step.name == "race finished" && racesStarted >= 2) {
      int markers = 0;
      for (auto* car : en::Object::FindObjectsOfType<race::CarController>()) {
        auto* place = car->GetComponent<race::CarPlaceView>();
        ASSERT_NE(place, nullptr) << car->GetGameObject()->Name();
        markers += (place->_crown && place->_crown->ActiveSelf()) ||
                   (place->_place && place->_place->GetGameObject()->ActiveSelf());
      }
      EXPECT_GT(markers, 0) << "a crown over the leader or the player's place";
      return;
    }
    if (step.name != "race started" || ++racesStarted < 2) return;
    test_support::Frame f;
    window->Capture(f.rgba, f.width, f.height);
    for (const char* view : {"MainTop", "MainBottom", "Lobby", "MatchMaking", "MatchMakingTop"})
      EXPECT_FALSE(pu::View::IsViewVisible("Vireka", view)) << view << " over the race";
    EXPECT_TRUE(pu::View::IsViewVisible("Vireka", "Race"));
    // The countdown's last figure or its start word, in gold.
    auto* hud = en::Object::FindObjectOfType<race::UiRace>();
    ASSERT_TRUE(hud && hud->_counter && hud->_counter->ActiveSelf()) << "the countdown on the screen at the start";
    const auto counter = box(hud->_counter.Get());
    EXPECT_GT(f.Share(counter[0], counter[1], counter[2], counter[3], {255, 214, 64}, 30), 0.01) << "the countdown's text";
    // The menu's top bar drew its orange currency buttons across the top.
    const auto m = window->Mapping();
    const Vector2 a = m.scaler.CanvasToWindow({0, 1920}), b = m.scaler.CanvasToWindow({1080, 1760});
    EXPECT_LT(f.Share(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x), static_cast<int>(b.y),
                      {250, 148, 31}, 20),
              0.01)
        << "no menu buttons over the race";
    const race::TrackOptions* skin = nullptr;
    for (auto* o : en::Object::FindObjectsOfType<race::TrackOptions>())
      if (o->GetGameObject()->GetScene().Name() == "RaceScene") skin = o;
    ASSERT_NE(skin, nullptr);
    int pads = 0;
    for (auto* mesh : en::Object::FindObjectsOfType<platform::render::MeshRenderer>())
      if (mesh->shape == platform::render::MeshShape::Arrows) {
        ++pads;
        EXPECT_NEAR(mesh->color.r, skin->boostColor.r, 1e-4f);
        EXPECT_NEAR(mesh->color.g, skin->boostColor.g, 1e-4f);
        EXPECT_NEAR(mesh->color.b, skin->boostColor.b, 1e-4f);
      }
    EXPECT_GT(pads, 0);
  };
  app::Journey journey(options);
  journey.Run(frames);
  EXPECT_TRUE(checked) << "a race from the menu started";
  EXPECT_TRUE(resultsRead) << "the own result came";
}

}  // namespace
