// The pictures the game names are the shipped set: every named sprite of the
// menu, of every popup in the database, of the reward cards and chest models
// has its file under the package's "pictures", and the UI dump marks a name
// that has none.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "interfaces/ui/menus/avatar_collection.h"
#include "platform/engine/resources.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/picture_set.h"
#include "platform/ui/popup.h"
#include "platform/ui/rect_transform.h"
#include "services/chest_prefab_storage_so.h"
#include "ui/menus/asset_storages.h"
#include "ui/menus/garage_tiles.h"
#include "ui/menus/main_scene_fixture.h"
#include "ui/popups/card_item.h"
#include "ui/popups/popup_layouts.h"

namespace menu_test {
namespace {

class PictureSetTest : public MainSceneFixture {
 protected:
  // The named sprites under an object (inactive parts included) that have no texture of their own.
  static void Collect(pe::GameObject* root, std::set<std::string>& names) {
    if (!root) return;
    for (auto* image : root->GetComponentsInChildren<pu::Image>(true))
      if (!image->SpriteId().empty() && !(image->Sprite() && image->Sprite()->GetTexture()))
        names.insert(image->SpriteId());
  }
  static void Collect(const pe::SpritePtr& sprite, std::set<std::string>& names) {
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->Name().empty());
    names.insert(sprite->Name());
  }
};

TEST_F(PictureSetTest, EverySpriteTheGameNamesHasAShippedPicture) {
  StartMenu(0);
  ui::popups::RegisterPopupLayouts();
  services::ChestPrefabStorageSO::RegisterDefault();
  Settle();

  std::set<std::string> names;
  Collect(Menu().manager->GetGameObject(), names);
  // The assets the screens take their pictures from.
  for (const auto& pair : ui::menus::AvatarCollection::Load()->List) Collect(pair.sprite, names);
  for (const auto& icon : ui::menus::CarIconStorageSO::Instance()->_icons) Collect(icon.sprite, names);
  auto* grades = ui::menus::CarGradeIconStorageSO::Instance();
  for (const auto* list : {&grades->Engines, &grades->Transmissions, &grades->Wheels})
    for (const auto& sprite : *list) Collect(sprite, names);
  for (const auto& sprite : ui::menus::MaterialsIconsStorageSO::Instance()->MaterialIcons) Collect(sprite, names);
  for (pe::Prefab* chest : services::ChestPrefabStorageSO::Instance()->ChestPrefabs) Collect(chest->Root(), names);
  auto* cards = ui::popups::CardsPrefabStorageSO::Instance();
  for (pe::Prefab* card : {cards->ItemCardSoft(), cards->ItemCardHard(), cards->ItemCardMaterial(),
                           cards->ItemCardBlueprint(), cards->ItemCardEnergy()})
    Collect(card->Root(), names);
  // Every popup of the database, as its template builds it.
  const std::vector<std::string> popups = pu::PopupDatabase::Names();
  EXPECT_GT(popups.size(), 20u);
  for (const std::string& name : popups)
    Collect(pe::Resources::LoadPrefab(pu::PopupDatabase::PathOf(name))->Root(), names);

  // The avatars, car icons, part icons, materials, currencies and chests at the least.
  EXPECT_GE(names.size(), 40u);
  for (const std::string& name : names) EXPECT_TRUE(pu::PictureSet::Has(name)) << name << " has no picture";
}

TEST_F(PictureSetTest, TheDumpMarksASpriteNameWithNoPictureBehindIt) {
  auto* canvas = pu::RectTransform::Of(pu::Canvas::CreateRoot("Pictures"));
  const struct {
    const char* node;
    pe::SpritePtr sprite;
    const char* shown;
  } cases[] = {
      {"Shipped", pe::Sprite::Named("avatar3", 128, 128), "sprite=avatar3"},
      {"WithSpace", pe::Sprite::Named("Car GT Icon", 256, 160), "sprite=Car GT Icon"},
      {"Missing", pe::Sprite::Named("avatar9", 128, 128), "sprite=avatar9(no picture)"},
      {"NotAFileName", pe::Sprite::Named("../avatar1", 128, 128), "sprite=../avatar1(no picture)"},
  };
  for (const auto& c : cases)
    pu::CreateNode(c.node, canvas, {100, 100})->AddComponent<pu::Image>(c.sprite);
  driver.Frame();
  for (const auto& c : cases) {
    const std::string line = Line(c.node);
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    const bool marked = std::string(c.shown).ends_with("(no picture)");
    EXPECT_EQ(line.find("(no picture)") != std::string::npos, marked) << line;
  }
}

}  // namespace
}  // namespace menu_test
