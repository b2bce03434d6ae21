#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_dump.h"
#include "race/race_screens.h"
#include "server_client/simple_image_loader.h"
#include "support/engine_driver.h"
#include "support/image_files.h"

namespace race_test {

namespace pe = platform::engine;
namespace pu = platform::ui;

// Picture downloads held until the test answers them.
struct HeldDownloads {
  std::vector<std::string> urls;
  std::vector<std::function<void(server_client::SimpleImageLoader::Download)>> pending;

  void Install() {
    server_client::SimpleImageLoader::SetHttpGet(
        [this](const std::string& url, std::function<void(server_client::SimpleImageLoader::Download)> done) {
          urls.push_back(url);
          pending.push_back(std::move(done));
          return std::function<void()>([] {});
        });
  }
  // Answers download i with a small picture.
  void Answer(std::size_t i) {
    server_client::SimpleImageLoader::Download d;
    d.status = 200;
    d.body = test_support::MakePng(2, 2);
    pending.at(i)(std::move(d));
  }
};

// A headless engine with a race scene holding the race screens and the
// matchmaking screen, six built-in avatars ("avatar 1" to "avatar 6") and
// downloads held by the test.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_client::SimpleImageLoader::ClearCache();
    downloads.Install();
    auto avatars = std::make_shared<ui::menus::AvatarCollection>();
    for (int id = 1; id <= 6; ++id)
      avatars->List.push_back({id, pe::Sprite::Create(nullptr, {0, 0, 64, 64}, {0.5f, 0.5f}), ""});
    pe::Resources::Register<ui::menus::AvatarCollection>(ui::menus::AvatarCollection::RESOURCE_PATH, avatars);
    pe::SceneManager::RegisterScene("RaceScene", 2, [this](const pe::Scene&) {
      auto* canvas = pu::RectTransform::Of(pu::Canvas::CreateRoot("RaceCanvas"));
      screens = race::RaceScreens::Build(canvas);
      matchmaking = race::MatchmakingScreen::Build(canvas);
    });
    pe::SceneManager::LoadScene("RaceScene");
    driver.Frame();
  }
  void TearDown() override {
    server_client::SimpleImageLoader::SetHttpGet(nullptr);
    server_client::SimpleImageLoader::ClearCache();
  }

  // Lets delivered downloads reach the main thread.
  void Settle() { driver.Frames(2, 0.0); }

  static bool Has(const std::string& dump, const std::string& fragment) {
    return dump.find(fragment) != std::string::npos;
  }

  test_support::EngineDriver driver;
  HeldDownloads downloads;
  race::RaceScreens screens;
  race::MatchmakingScreen matchmaking;
};

}  // namespace race_test
