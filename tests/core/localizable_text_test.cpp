/*
 * Checks that LocalizableText looks up its key in LocaleManager, fills the placeholders and writes
 * the result to its labels. Tests set the component's fields right after adding it and then step
 * one frame, in which the component starts and reads them. Later changes of key or strings are
 * shown by calling UpdateValue or UpdateAll.
 */
#include "core/localizable_text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "core/locale_manager.h"
#include "platform/engine/engine.h"
#include "platform/ui/label.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using platform::engine::GameObject;
using platform::ui::Label;

class LocalizableTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("localizable_text_test_" + std::to_string(::getpid()) + "_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    platform::engine::EngineConfig config;
    config.clock = &clock_;
    config.persistentDataPath = root_;
    engine_ = std::make_unique<platform::engine::Engine>(config);
    // XXX and YYY are filled from addDataX and addDataY; ZZZ is left without a replacement in the
    // tests below.
    LocaleManager::SetLocaleData(
        "coins = Get XXX coins\n"
        "place = Place XXX of YYY ZZZ\n"
        "plain = Plain text\n");
  }
  void TearDown() override {
    LocaleManager::ClearLocaleData();
    engine_.reset();
    fs::remove_all(root_);
  }
  void Step() {
    clock_.Advance(1.0 / 60.0);
    engine_->Step();
  }

  fs::path root_;
  platform::engine::FakeClock clock_;
  std::unique_ptr<platform::engine::Engine> engine_;
};

TEST_F(LocalizableTextTest, StartFindsLabelTrimsKeyAndFillsPlaceholders) {
  GameObject* go = GameObject::Create("Coins");
  Label* label = go->AddComponent<Label>();
  auto* text = go->AddComponent<LocalizableText>();
  text->value = "  coins \t";
  text->addDataX = "50";
  Step();
  // The trimmed key is written back to value, so later lookups use it without the spaces and tab.
  EXPECT_EQ(text->value, "coins");
  EXPECT_EQ(label->Text(), "Get 50 coins");
  // uiText was not set, so the label on the same object was found and kept there.
  EXPECT_EQ(text->uiText.Get(), label);
}

TEST_F(LocalizableTextTest, MissingReplacementRemovesPlaceholderAndUnknownKeyShowsKey) {
  GameObject* go = GameObject::Create("Place");
  Label* label = go->AddComponent<Label>();
  auto* text = go->AddComponent<LocalizableText>();
  text->value = "place";
  text->addDataX = "2";
  text->addDataY = "4";
  Step();
  // ZZZ is replaced by nothing, but the space before it belongs to the string and stays, hence the
  // trailing space.
  EXPECT_EQ(label->Text(), "Place 2 of 4 ");

  text->value = "no_such_key";
  // The component has already started, so a new key needs this call to reach the label.
  text->UpdateValue();
  EXPECT_EQ(label->Text(), "no_such_key");
}

TEST_F(LocalizableTextTest, WritesEverySetViewAndUpdateAllRefreshesLiveTexts) {
  GameObject* host = GameObject::Create("Host");
  GameObject* other = GameObject::Create("Views");
  Label* first = other->AddComponent<Label>();
  Label* second = other->AddComponent<Label>();
  Label* own = host->AddComponent<Label>("untouched");
  auto* text = host->AddComponent<LocalizableText>();
  text->value = "plain";
  text->uiText = first;
  text->rendererWorldText = second;
  // This one has no label and no key, yet it still counts as an instance until its object is
  // destroyed.
  auto* gone = GameObject::Create("Gone")->AddComponent<LocalizableText>();
  Step();
  EXPECT_EQ(first->Text(), "Plain text");
  EXPECT_EQ(second->Text(), "Plain text");
  EXPECT_EQ(own->Text(), "untouched");  // views set in the scene win over the lookup
  EXPECT_EQ(LocalizableText::Instances().size(), 2u);

  platform::engine::Object::Destroy(gone->GetGameObject());
  Step();
  // Destruction is carried out during the step, and the instance leaves the list with it.
  EXPECT_EQ(LocalizableText::Instances().size(), 1u);

  LocaleManager::SetLocaleData("plain = Replaced\n");
  // Each live text looks its key up again and rewrites its views at once, with no frame in
  // between.
  LocalizableText::UpdateAll();
  EXPECT_EQ(first->Text(), "Replaced");
  EXPECT_EQ(second->Text(), "Replaced");
}

}  // namespace
}  // namespace core
