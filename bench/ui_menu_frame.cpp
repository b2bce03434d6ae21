// One frame of a menu-sized UI: 500 nodes (labels, images, buttons under a
// few panels), 20 running tweens and one scroll view gliding on its inertia.
// Target: under 0.5 % of a 16.7 ms frame (83 us) per frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/tween.h"

namespace pe = platform::engine;
namespace pu = platform::ui;

namespace {

constexpr int kNodes = 500;
constexpr int kTweens = 20;

struct MenuScene {
  // Declared before the engine, whose configuration keeps a pointer to it: the clock is built
  // first and destroyed last.
  pe::FakeClock clock;
  pe::Engine engine{[this] {
    pe::EngineConfig c;
    c.clock = &clock;
    return c;
  }()};
  pu::ScrollRect* scroll = nullptr;
  std::vector<pu::RectTransform*> nodes;

  MenuScene() {
    auto* root = pu::RectTransform::Of(pu::Canvas::CreateRoot("Canvas"));
    auto* view = pu::RectTransform::Of(pu::CreateNode("Scroll", root, {600, 1200}));
    view->GetGameObject()->AddComponent<pu::Image>();
    scroll = view->GetGameObject()->AddComponent<pu::ScrollRect>();
    scroll->horizontal = false;
    scroll->decelerationRate = 0.99f;
    auto* content = pu::RectTransform::Of(pu::CreateNode("Content", view, {600, 20000}));
    scroll->SetContent(content);
    // Starts at three because the canvas, the scroll view and its content count towards kNodes.
    int made = 3;
    pu::RectTransform* panel = content;
    while (made < kNodes) {
      // True at 3, 28, 53 and so on up to 478, so the first pass already replaces content as the
      // parent. Each panel takes the next 24 items, the last one 21, which leaves 477 entries in
      // nodes.
      if (made % 25 == 3) {
        panel = pu::RectTransform::Of(pu::CreateNode("Panel" + std::to_string(made), content, {560, 400}));
        ++made;
        continue;
      }
      auto* go = pu::CreateNode("Item" + std::to_string(made), panel, {100, 60});
      switch (made % 3) {
        case 0: go->AddComponent<pu::Label>("Row " + std::to_string(made)); break;
        case 1: go->AddComponent<pu::Image>(); break;
        default: go->AddComponent<pu::Image>(); go->AddComponent<pu::Button>(); break;
      }
      nodes.push_back(pu::RectTransform::Of(go));
      ++made;
    }
    // Every seventh item moves, up to index 19 * 7 = 133, so nodes must stay longer than that if
    // the counts change. Endless loops keep all the tweens running however many frames are
    // measured; one leg of 0.8 s lasts 48 frames.
    for (int i = 0; i < kTweens; ++i)
      pu::DOAnchorPosX(nodes[i * 7], 200.0f, 0.8f).SetLoops(-1, pu::LoopType::Yoyo).SetEase(pu::Ease::InOutQuad);
    // The first frame over the new tree runs here, outside the timing and the allocation count.
    Frame();
  }
  void Frame() {
    clock.Advance(1.0 / 60.0);
    engine.Step();
  }
};

void BM_UiMenuFrame(benchmark::State& state) {
  MenuScene scene;
  const std::size_t before = bench_support::Allocations();
  for (auto _ : state) {
    // A glide that has come to rest is restarted from the top, so the measured frames keep paying
    // for scrolling.
    if (scene.scroll->Velocity().y == 0.0f) {
      scene.scroll->Content()->SetAnchoredPosition({0, 0});
      scene.scroll->SetVelocity({0, 3000});
    }
    scene.Frame();
  }
  // Read before the counters are filled, since adding those may allocate too.
  const std::size_t allocations = bench_support::Allocations() - before;
  benchmark::DoNotOptimize(scene.nodes[0]->AnchoredPosition());
  state.counters["tweens"] = pu::Tweens::ActiveCount();
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UiMenuFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
