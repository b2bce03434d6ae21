/*
 * Draws small scenes into a window and judges the pixels read back, usually by the share of a
 * rectangle that matches a colour. The helpers build cameras, meshes and canvas nodes; a driver
 * frame then runs before the first draw, and the capture or a renderer of the test's own fills a
 * Frame. Canvas positions are in 1080 by 1920 units with y rising from the bottom, while frame
 * rows count from the top, so many checks turn one into the other. Where mesh colours must come
 * out as painted, the scene is first given flat light.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/file_io.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/texture.h"
#include "platform/render/camera.h"
#include "platform/render/gl/screenshot.h"
#include "platform/render/light.h"
#include "platform/render/gl/renderer.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "support/engine_driver.h"
#include "support/frame_capture.h"

namespace {

using platform::engine::Color;
using platform::engine::Color32;
using platform::engine::GameObject;
using platform::engine::Vector2;
using platform::engine::Vector3;
using platform::render::Camera;
using platform::render::MeshRenderer;
using platform::render::MeshShape;
namespace ui = platform::ui;

// Differs from the mesh colours used here, so a patch that matches it is one where no mesh was
// drawn.
constexpr Color32 kSky{40, 90, 160};

// Aims from one point at another, and the view need not be downward: some tests pass a level one.
// Callers that look straight up or down move the eye 0.01 along z, because a view exactly along
// the up axis leaves the roll undefined.
Camera* LookingDown(Vector3 from, Vector3 at) {
  GameObject* go = GameObject::Create("Camera");
  go->GetTransform()->SetPosition(from);
  go->GetTransform()->LookAt(at);
  auto* cam = go->AddComponent<Camera>();
  cam->backgroundColor = Color32(kSky.r, kSky.g, kSky.b);
  return cam;
}

// The size goes to the renderer and the transform's scale is left alone. The box test relies on
// this when it mirrors the mesh through a negative size.
MeshRenderer* Mesh(const char* name, MeshShape shape, Vector3 at, Vector3 size, Color color) {
  GameObject* go = GameObject::Create(name);
  go->GetTransform()->SetPosition(at);
  auto* m = go->AddComponent<MeshRenderer>();
  m->shape = shape;
  m->size = size;
  m->color = color;
  return m;
}

// Ambient only and full: colours reach the frame as they are.
void FlatLight() {
  auto& s = platform::render::RenderSettings::Current();
  // White ambient multiplies each paint by one and the sun of zero intensity adds nothing, so a
  // channel of 0.3 reaches the frame as 0.3 * 255, rounded to 77.
  s.ambientLight = Color::white();
  GameObject* sun = GameObject::Create("Sun");
  sun->GetTransform()->SetRotation(platform::engine::Quaternion::Euler(90, 0, 0));
  sun->AddComponent<platform::render::Light>()->intensity = 0.0f;
}

class RendererTest : public ::testing::Test {
 protected:
  // Declared before the capture, so the engine driver is made first and destroyed last.
  test_support::EngineDriver driver;
  // A quarter of 1080 by 1920 each way, so one pixel covers 4 by 4 canvas units.
  test_support::FrameCapture capture{270, 480};
};

TEST_F(RendererTest, AMeshIsDrawnWhereTheCameraSeesItAndASwitchedOffOneIsNot) {
  BD_REQUIRE_FRAMES(capture);
  FlatLight();
  LookingDown({0, 30, -0.01f}, {0, 0, 0});
  Mesh("Road", MeshShape::Box, {0, 0, 0}, {10, 0.5f, 60}, Color(0.3f, 0.3f, 0.3f));
  MeshRenderer* left = Mesh("Left", MeshShape::Box, {-6, 1, 0}, {3, 2, 3}, Color(0.9f, 0.1f, 0.1f));
  MeshRenderer* right = Mesh("Right", MeshShape::Box, {6, 1, 0}, {3, 2, 3}, Color(0.1f, 0.1f, 0.9f));
  driver.Frame();
  test_support::Frame f = capture.Draw();
  const int cy = f.height / 2, cx = f.width / 2;
  // The side boxes span 4.5 to 7.5 units either side of the middle, so this small central patch
  // holds road alone.
  EXPECT_GT(f.Share(cx - 5, cy - 5, cx + 5, cy + 5, {77, 77, 77}), 0.9) << "the road under the camera";
  // Looking down with +z up the frame, +x (right) is on the frame's right.
  EXPECT_GT(f.Share(0, cy - 5, cx - 20, cy + 5, {230, 26, 26}), 0.05) << "red on the left";
  // 0.1 and 0.9 of 255 round to 26 and 230. The threshold is low because road and sky fill much of
  // the strip.
  EXPECT_GT(f.Share(cx + 20, cy - 5, f.width, cy + 5, {26, 26, 230}), 0.05) << "blue on the right";

  // Two ways to hide a mesh, on the renderer and on its object. The next draw follows without an
  // engine frame, so both must count at once.
  left->SetEnabled(false);
  right->GetGameObject()->SetActive(false);
  f = capture.Draw();
  EXPECT_EQ(f.Share(0, 0, f.width, f.height, {230, 26, 26}), 0.0) << "a switched-off renderer draws nothing";
  EXPECT_EQ(f.Share(0, 0, f.width, f.height, {26, 26, 230}), 0.0) << "nor does one on an inactive object";
  EXPECT_GT(f.Share(0, 0, 10, 10, kSky, 4), 0.9) << "the camera's background around the road";
}

// Faces turned from the camera are left out: a box still shows its near
// face from every side, mirrored or not, drawn with one sample a pixel or
// multisampled and resolved. The light comes from the camera, so the near
// face is lit and a far one seen through a missing near one is dark.
TEST_F(RendererTest, ABoxShowsItsNearFaceFromEverySideMirroredOrNotWithOrWithoutMultisampling) {
  BD_REQUIRE_FRAMES(capture);
  platform::render::RenderSettings::Current().ambientLight = Color(0.2f, 0.2f, 0.2f);
  GameObject* sun = GameObject::Create("Sun");
  sun->AddComponent<platform::render::Light>()->intensity = 1.0f;
  // 1.2 is the 0.2 of ambient plus the full light on a face that meets it head on. Red is 0.9 *
  // 1.2 = 1.08, cut to 255, and the others are 0.1 * 1.2 * 255, about 31. A face with ambient
  // alone would have a red of only about 46.
  const Color32 lit{255, 31, 31};  // 0.9, 0.1 and 0.1 of the paint, lit 1.2 times
  GameObject* eye = LookingDown({0, 0, -10}, {0, 0, 0})->GetGameObject();
  MeshRenderer* box = Mesh("Box", MeshShape::Box, {0, 0, 0}, {3, 3, 3}, Color(0.9f, 0.1f, 0.1f));
  platform::render::gl::RendererOptions multisampled;
  multisampled.samples = 4;
  // Works next to the capture's own renderer, so every case is drawn once by each and held to the
  // same colour.
  platform::render::gl::Renderer resolving(multisampled);
  struct Case {
    const char* name;
    Vector3 from;
    // One negative extent mirrors the box and flips the winding of its triangles. Culling that
    // ignored this would drop the near faces and show the dark far ones.
    Vector3 size;
  };
  const Case cases[] = {
      {"in front", {0, 0, -10}, {3, 3, 3}},     {"behind", {0, 0, 10}, {3, 3, 3}},
      {"above", {0, 10, -0.01f}, {3, 3, 3}},    {"below", {0, -10, 0.01f}, {3, 3, 3}},
      {"left", {-10, 0, 0}, {3, 3, 3}},         {"mirrored in x", {0, 0, -10}, {-3, 3, 3}},
      {"mirrored, below", {0, -10, 0.01f}, {3, -3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eye->GetTransform()->SetPosition(c.from);
    eye->GetTransform()->LookAt({0, 0, 0});
    // Has to follow LookAt, as it copies the rotation that call has just set.
    sun->GetTransform()->SetRotation(eye->GetTransform()->Rotation());
    box->size = c.size;
    driver.Frame();
    test_support::Frame f = capture.Draw();
    const int cx = f.width / 2, cy = f.height / 2;
    EXPECT_GT(f.Share(cx - 8, cy - 8, cx + 8, cy + 8, lit, 4), 0.99) << "one sample";
    // The frame is filled again at the size the first draw gave, so the same rectangles serve both
    // renderers.
    resolving.Draw(f.width, f.height);
    resolving.ReadPixels(f.rgba, f.width, f.height);
    EXPECT_GT(f.Share(cx - 8, cy - 8, cx + 8, cy + 8, lit, 4), 0.99) << "four samples";
    EXPECT_GT(f.Share(0, 0, 10, 10, kSky, 4), 0.9) << "four samples: the sky about it";
  }
}

TEST_F(RendererTest, FogFadesFarMeshesToTheFogColour) {
  BD_REQUIRE_FRAMES(capture);
  FlatLight();
  LookingDown({0, 2, -10}, {0, 2, 0});
  Mesh("Near", MeshShape::Box, {-1, 2, 0}, {1, 1, 1}, Color::white());
  // Set off to the right so the near box does not hide it, and 60 across so that it still covers
  // over a hundredth of the frame from that far.
  Mesh("Far", MeshShape::Box, {50, 2, 400}, {60, 60, 1}, Color::white());
  auto& s = platform::render::RenderSettings::Current();
  s.fog = true;
  s.fogColor = Color(0, 1, 0);
  // With the eye at z = -10, the near box is about 10 away, short of the start, and keeps its
  // white. The far one is about 410 away, well past the end, and takes the fog colour whole.
  s.fogStartDistance = 20;
  s.fogEndDistance = 100;
  driver.Frame();
  test_support::Frame f = capture.Draw();
  EXPECT_GT(f.Share(0, 0, f.width, f.height, {255, 255, 255}, 8), 0.0) << "the near box keeps its colour";
  EXPECT_GT(f.Share(0, 0, f.width, f.height, {0, 255, 0}, 8), 0.01) << "the far one is all fog";
}

// A canvas node with an image or a label, placed in the 1080 x 1920 units.
GameObject* Node(const char* name, ui::RectTransform* parent, Vector2 lowerLeft, Vector2 size) {
  // With anchors and pivot all at the lower left corner, the anchored position is simply the
  // distance from the parent's lower left. The rectangles in the tests can thus be read straight
  // off the arguments.
  GameObject* go = ui::CreateNode(name, parent, size);
  auto* r = go->GetComponent<ui::RectTransform>();
  r->SetAnchors({0, 0}, {0, 0});
  r->SetPivot({0, 0});
  r->SetAnchoredPosition(lowerLeft);
  return go;
}

TEST_F(RendererTest, CanvasesDrawInSortOrderFadedByGroupsAndClippedByMasks) {
  BD_REQUIRE_FRAMES(capture);
  ui::Canvas* low = ui::Canvas::CreateRoot("Low", 0);
  ui::Canvas* high = ui::Canvas::CreateRoot("High", 5);
  auto* lowRect = low->GetComponent<ui::RectTransform>();
  auto* highRect = high->GetComponent<ui::RectTransform>();
  // Made second but sorted first: the red square under the green one.
  Node("Green", lowRect, {0, 0}, {540, 960})->AddComponent<ui::Image>()->color = Color(0, 1, 0);
  // Covers the lower left quarter of the green square. Its canvas sorts at 5 against 0, so red
  // must win there and green show around it.
  Node("Red", highRect, {0, 0}, {270, 480})->AddComponent<ui::Image>()->color = Color(1, 0, 0);
  // A faded white square over a black one at the top right.
  Node("Black", lowRect, {540, 960}, {540, 960})->AddComponent<ui::Image>()->color = Color(0, 0, 0);
  GameObject* faded = Node("Faded", lowRect, {540, 960}, {540, 960});
  // The alpha is set on the parent, so it has to reach the white image through the hierarchy: half
  // of 255 over black gives about 128.
  faded->AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
  Node("White", faded->GetComponent<ui::RectTransform>(), {0, 0}, {540, 960})->AddComponent<ui::Image>();
  // A mask over the top left quarter's left half, its child wider than it.
  GameObject* mask = Node("Mask", lowRect, {0, 960}, {270, 960});
  // The mask is 270 units wide and its child 540, so half of the blue must be cut away.
  mask->AddComponent<ui::RectMask2D>();
  Node("Blue", mask->GetComponent<ui::RectTransform>(), {0, 0}, {540, 960})->AddComponent<ui::Image>()->color =
      Color(0, 0, 1);
  driver.Frame();
  test_support::Frame f = capture.Draw();
  const int w = f.width, h = f.height;
  // Rows count from the top: h * 7 / 8 is canvas y 240 and h * 15 / 16 is 120, both inside the red
  // square's 480. The patch after it starts at x of about 337, past the red square's 270.
  EXPECT_GT(f.Share(w / 16, h * 7 / 8, w / 8, h * 15 / 16, {255, 0, 0}), 0.95) << "the higher canvas on top";
  EXPECT_GT(f.Share(w * 5 / 16, h * 5 / 8, w * 7 / 16, h * 7 / 8, {0, 255, 0}), 0.95) << "the lower one beside it";
  EXPECT_GT(f.Share(w * 5 / 8, h / 8, w * 7 / 8, h * 3 / 8, {128, 128, 128}, 12), 0.95) << "white at half over black";
  EXPECT_GT(f.Share(w / 16, h / 8, w / 8, h * 3 / 8, {0, 0, 255}), 0.95) << "inside the mask";
  // This patch runs from about x 337 to 472, within the blue child's 540 but beyond the mask's
  // 270, so clipping alone keeps it free of blue.
  EXPECT_EQ(f.Share(w * 5 / 16, h / 8, w * 7 / 16, h * 3 / 8, {0, 0, 255}), 0.0) << "clipped beyond it";
}

// A button without a picture stands in as its face colour while its screen
// fades in (its group holding taps back) and turns grey only when it is
// switched off itself.
TEST_F(RendererTest, AStandInButtonGoesGreyOnlyWhenItIsSwitchedOffItself) {
  BD_REQUIRE_FRAMES(capture);
  platform::render::gl::RendererOptions options;
  options.samples = 1;
  options.standIns = true;
  platform::render::gl::Renderer renderer(options);
  auto* root = ui::Canvas::CreateRoot("Canvas")->GetComponent<ui::RectTransform>();
  struct Case {
    const char* name;
    // groupAllows is set on the group above the button and own on the button itself. Only the
    // second may change the face.
    bool groupAllows, own;
    Color32 face;
  };
  const Case cases[] = {
      {"plain", true, true, {250, 148, 31}},
      {"fading in", false, true, {250, 148, 31}},
      {"switched off", true, false, {115, 125, 143}},
  };
  for (int i = 0; i < 3; ++i) {
    // The rows start at 1400, 800 and 200 and are 400 high, which leaves gaps of 200 between the
    // buttons.
    GameObject* holder = Node(cases[i].name, root, {40, 1400 - 600.0f * i}, {1000, 400});
    holder->AddComponent<ui::CanvasGroup>()->interactable = cases[i].groupAllows;
    GameObject* button = Node("Button", holder->GetComponent<ui::RectTransform>(), {0, 0}, {1000, 400});
    button->AddComponent<ui::Image>();
    button->AddComponent<ui::Button>()->SetInteractable(cases[i].own);
  }
  driver.Frame();
  int w = 0, h = 0;
  // The window is asked for its size because the draw goes through this test's renderer and not
  // through the capture.
  capture.Window().DrawableSize(w, h);
  renderer.Draw(w, h);
  test_support::Frame f;
  renderer.ReadPixels(f.rgba, f.width, f.height);
  for (int i = 0; i < 3; ++i) {
    // The corner with the higher canvas y comes first because it is the upper one in the window.
    // The patch stays 200 units inside the button at the sides and 100 at top and bottom, clear of
    // its edges.
    const Vector2 a = renderer.Scaler().CanvasToWindow({240, 1700 - 600.0f * i});
    const Vector2 b = renderer.Scaler().CanvasToWindow({840, 1500 - 600.0f * i});
    EXPECT_GT(f.Share(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x), static_cast<int>(b.y),
                      cases[i].face, 6),
              0.95)
        << cases[i].name;
  }
}

TEST_F(RendererTest, ALabelDrawsGlyphsInItsRectangleWithItsAlignmentAndRichTextColours) {
  BD_REQUIRE_FRAMES(capture);
  ui::Canvas* canvas = ui::Canvas::CreateRoot("Canvas");
  auto* root = canvas->GetComponent<ui::RectTransform>();
  auto* left = Node("Left", root, {0, 1400}, {1080, 200})->AddComponent<ui::Label>("Старт");
  left->SetFontSize(120);
  left->SetAlignment(ui::TextAnchor::MiddleLeft);
  left->color = Color(1, 1, 1);
  // The checks below need the tagged part to begin at or past the middle of the rectangle, so a
  // change of text, size or alignment can move the colours into the wrong half.
  auto* tagged = Node("Tagged", root, {0, 800}, {1080, 200})->AddComponent<ui::Label>("10/<color=#00ff00>10</color>");
  tagged->SetFontSize(120);
  tagged->color = Color(1, 1, 1);
  driver.Frame();
  test_support::Frame f = capture.Draw();
  const float s = static_cast<float>(f.width) / 1080.0f;
  // Turns a canvas height into a frame row. At 270 by 480, s is 0.25, so y(1600) = 480 - 400 = 80
  // and y(1400) = 130: the larger canvas value goes first to give the top.
  auto y = [&](float canvasY) { return static_cast<int>(static_cast<float>(f.height) - canvasY * s); };
  // The left label's ink sits in its left half only.
  EXPECT_GT(f.Ink(0, y(1600), f.width / 2, y(1400)), 100);
  // Only the last quarter has to be empty, so the word may reach a little past the middle.
  EXPECT_EQ(f.Ink(f.width * 3 / 4, y(1600), f.width, y(1400)), 0);
  // Outside every label: nothing.
  EXPECT_EQ(f.Ink(0, y(1300), f.width, y(1100)), 0);
  // Glyphs fill a small part of their rectangle, so a hundredth is enough. The wide tolerance of
  // 40 lets in pixels softened at the edges.
  EXPECT_GT(f.Share(f.width / 2, y(1000), f.width, y(800), {0, 255, 0}, 40), 0.01) << "the tagged part in green";
  EXPECT_EQ(f.Share(0, y(1000), f.width / 2, y(800), {0, 255, 0}, 40), 0.0) << "the rest in the label's white";
  EXPECT_GT(f.Share(0, y(1000), f.width / 2, y(800), {255, 255, 255}, 40), 0.01);
}

// A word wider than its box is drawn smaller on one line, not cut in two,
// though the box has the height for two lines.
TEST_F(RendererTest, AWordWiderThanItsBoxShrinksOntoOneLine) {
  BD_REQUIRE_FRAMES(capture);
  auto* root = ui::Canvas::CreateRoot("Canvas")->GetComponent<ui::RectTransform>();
  // At size 260 the six characters do not fit into 400 units of width, while the height of 400
  // would leave room to break the word.
  auto* word = Node("Word", root, {340, 760}, {400, 400})->AddComponent<ui::Label>("Старт!");
  word->SetFontSize(260);
  word->color = Color(1, 1, 1);
  driver.Frame();
  test_support::Frame f = capture.Draw();
  // The box's top, 760 + 400 = 1160, goes into the first point because it becomes the smaller
  // window row.
  const Vector2 a = capture.ToWindow({340, 1160}), b = capture.ToWindow({740, 760});
  // Runs of rows with white ink: one a line of text.
  int runs = 0, inked = 0;
  bool inRun = false;
  for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y) {
    bool ink = false;
    // One near-white pixel is enough to mark a row, so the scan across stops at the first. Taking
    // the smallest channel keeps out pixels that are bright in one colour only.
    for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x) && !ink; ++x)
      ink = std::min({f.At(x, y).r, f.At(x, y).g, f.At(x, y).b}) > 200;
    inked += ink;
    // A run is counted at its first inked row only, which is why inRun is updated after this line
    // and not before.
    runs += ink && !inRun;
    inRun = ink;
  }
  // The dot of the exclamation mark shares its rows with the letters, so it starts no run of its
  // own.
  EXPECT_EQ(runs, 1) << "one line";
  EXPECT_GT(inked, 10) << "the word drawn";
}

// Letters the font lacks all come out as the same box: distinct Cyrillic
// letters must not.
TEST_F(RendererTest, CyrillicLettersAreDrawnAsTheirOwnGlyphs) {
  BD_REQUIRE_FRAMES(capture);
  ui::Canvas* canvas = ui::Canvas::CreateRoot("Canvas");
  auto* root = canvas->GetComponent<ui::RectTransform>();
  const std::vector<std::string> texts = {"Ж", "Я", "Ц", "\xee\x80\x80"};  // the last: a private-use character
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The cells start at 0, 270, 540 and 810, so four of them fill the canvas width of 1080 and
    // each glyph has a column to itself.
    auto* l = Node("Letter", root, {static_cast<float>(i) * 270.0f, 1500}, {270, 300})->AddComponent<ui::Label>(texts[i]);
    l->SetFontSize(200);
  }
  driver.Frame();
  test_support::Frame f = capture.Draw();
  // In a frame of 270 by 480 the cell is 67 pixels wide, and canvas heights 1800 and 1500 become
  // rows 30 and 105.
  const int cell = f.width / 4, top = f.height - static_cast<int>(1800.0f * static_cast<float>(f.width) / 1080.0f),
            bottom = f.height - static_cast<int>(1500.0f * static_cast<float>(f.width) / 1080.0f);
  // Lists a cell's pixels row by row as inked or not. All cells have the same size, so two glyphs
  // can be compared as plain vectors.
  auto mask = [&](int i) {
    std::vector<bool> m;
    for (int y = top; y < bottom; ++y)
      for (int x = i * cell; x < (i + 1) * cell; ++x) m.push_back(f.At(x, y).r > 128);
    return m;
  };
  const auto zhe = mask(0), ya = mask(1), tse = mask(2), tofu = mask(3);
  // Ink is asked for separately because a blank cell would also differ from the missing-glyph box
  // and pass the last comparison.
  for (const auto* m : {&zhe, &ya, &tse}) EXPECT_GT(std::count(m->begin(), m->end(), true), 50) << "ink";
  EXPECT_NE(zhe, ya);
  EXPECT_NE(ya, tse);
  EXPECT_NE(zhe, tofu) << "a Cyrillic letter is not the missing-glyph box";
}

TEST_F(RendererTest, AWindowOfAnotherShapeLetterboxesTheWholeCanvas) {
  BD_REQUIRE_FRAMES(capture);
  ui::Canvas* canvas = ui::Canvas::CreateRoot("Canvas");
  GameObject* full = Node("Full", canvas->GetComponent<ui::RectTransform>(), {0, 0}, {1080, 1920});
  ui::Stretch(full->GetComponent<ui::RectTransform>());
  full->AddComponent<ui::Image>()->color = Color(1, 1, 1);
  driver.Frame();
  struct Size {
    int w, h;
  };
  // One window too wide, one too tall and one of the canvas's own shape. 400 by 300 allows a view
  // about 169 wide at full height, 200 by 600 one about 356 high at full width, and 270 by 480
  // needs no bars.
  for (const Size s : {Size{400, 300}, Size{200, 600}, Size{270, 480}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    // No engine frame follows the resize, so the draw itself has to take up the new size before
    // the viewport is read.
    capture.Window().Resize(s.w, s.h);
    test_support::Frame f = capture.Draw();
    ASSERT_EQ(f.width, s.w);
    ASSERT_EQ(f.height, s.h);
    const auto view = capture.Renderer().Scaler().Viewport();
    EXPECT_NEAR(static_cast<double>(view.width) / view.height, 1080.0 / 1920.0, 0.01);
    EXPECT_TRUE(view.width == s.w || view.height == s.h) << "as large as the window allows";
    EXPECT_GT(f.Share(view.x, view.y, view.x + view.width, view.y + view.height, {255, 255, 255}, 2), 0.99);
    // Share gives a fraction, so each result is multiplied by its strip's area to get pixels. The
    // strips are the ones left of the view and above it.
    const long outside = static_cast<long>(f.Share(0, 0, view.x, s.h, {255, 255, 255}, 2) * view.x * s.h) +
                         static_cast<long>(f.Share(0, 0, s.w, view.y, {255, 255, 255}, 2) * view.y * s.w);
    EXPECT_EQ(outside, 0) << "nothing of the canvas in the bars";
  }
}

TEST_F(RendererTest, TheSameSceneGivesTheSamePixelsAndThePngReadsBack) {
  BD_REQUIRE_FRAMES(capture);
  FlatLight();
  LookingDown({0, 12, -12}, {0, 0, 0});
  // A car, a disc and a text, so the comparison covers mesh drawing as well as glyphs.
  Mesh("Car", MeshShape::Car, {0, 0.7f, 0}, {2, 1.4f, 4.4f}, Color(0.9f, 0.2f, 0.2f));
  Mesh("Coin", MeshShape::Disc, {3, 1, 0}, {1.5f, 1.5f, 0.2f}, Color(1, 0.8f, 0.1f));
  Node("Label", ui::Canvas::CreateRoot("Canvas")->GetComponent<ui::RectTransform>(), {0, 0}, {1080, 300})
      ->AddComponent<ui::Label>("Гонка!");
  driver.Frame();
  // No engine frame runs between the two draws, so nothing in the scene may move and every byte
  // has to match.
  const test_support::Frame a = capture.Draw();
  const test_support::Frame b = capture.Draw();
  EXPECT_EQ(a.rgba, b.rgba);
  test_support::TempFolder dir;
  // The "shots" folder is not there yet, so writing the picture has to create it.
  const auto file = dir.Path() / "shots" / "frame.png";
  std::string error;
  ASSERT_TRUE(platform::render::gl::WritePng(file, a.width, a.height, a.rgba, &error)) << error;
  auto bytes = platform::engine::ReadFileBytes(file);
  ASSERT_TRUE(bytes);
  // Reads the file back through the engine's own decoder. Equal pixels then show that row order
  // and alpha came through as well.
  auto decoded = platform::engine::Texture::Decode(*bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Width(), a.width);
  EXPECT_EQ(decoded->Pixels(), a.rgba) << "opaque frame, same pixels";
}

}  // namespace
