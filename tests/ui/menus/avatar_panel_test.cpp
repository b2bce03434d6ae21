/*
 * Takes the avatar panel from no picture to a signed-in user's photo. A fake character service
 * hands out a profile that the test fills in midway; UpdateAvatar then puts one sprite both on the
 * panel's image and in the player's static state. The local avatar switch is read from the stored
 * preferences, and the panel's static instance must follow the life of its object.
 */
#include <gtest/gtest.h>

#include "main_scene_fixture.h"
#include "platform/engine/texture.h"
#include "server_client/social_user_profile.h"
#include "services/velkor_player.h"
#include "ui/menus/avatar_panel.h"

namespace menu_test {
namespace {

class SignedInCharacter : public FakeCharacterService {
 public:
  std::shared_ptr<server_client::SocialUserProfile> profile;
  std::shared_ptr<server_client::SocialUserProfile> FacebookProfile() const override { return profile; }
};

class AvatarPanelTest : public MainSceneFixture {
 protected:
  void TearDown() override {
    // AvatarSprite is reached through the class, not through an object, so a photo shown by one
    // test would still be there for the next without this reset.
    services::Velkor::Player::ResetProcessState();
    MainSceneFixture::TearDown();
  }
};

TEST_F(AvatarPanelTest, ShowsTheSocialPhotoOnceSignedInAndReadsTheLocalAvatarSwitch) {
  auto signedIn = std::make_shared<SignedInCharacter>();
  // The service is in place before the menu starts, and the test keeps its own pointer so that it
  // can sign in later.
  character = signedIn;
  StartMenu(0);
  pe::GameObject* go = pu::CreateNode("AvatarPanel", pu::RectTransform::Of(pu::Canvas::CreateRoot("Old")), {100, 100});
  auto* image = go->AddComponent<pu::Image>();
  image->color = pe::Color(0.2f, 0.2f, 0.2f, 1);
  auto* panel = go->AddComponent<ui::menus::AvatarPanel>();
  panel->_avatarImage = image;
  EXPECT_EQ(ui::menus::AvatarPanel::Instance(), panel);

  panel->UpdateAvatar();
  EXPECT_EQ(image->Sprite(), nullptr) << "not signed in: nothing to show";
  EXPECT_EQ(services::Velkor::Player::AvatarSprite(), nullptr);

  signedIn->profile = std::make_shared<server_client::SocialUserProfile>("42", "fb");
  // 2 x 2 pixels of four bytes each make the 16 bytes.
  signedIn->profile->LoadedPhotoMedium = std::make_shared<pe::Texture>(2, 2, std::vector<std::uint8_t>(16, 255));
  panel->UpdateAvatar();
  ASSERT_NE(image->Sprite(), nullptr);
  EXPECT_EQ(image->Sprite(), services::Velkor::Player::AvatarSprite());
  EXPECT_FLOAT_EQ(image->color.r, 1.0f) << "shown in white";

  EXPECT_FALSE(ui::menus::AvatarPanel::IsUseLocalAvatarImage()) << "the social photo unless told";
  core::PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 1);
  EXPECT_TRUE(ui::menus::AvatarPanel::IsUseLocalAvatarImage());
  pe::Object::DestroyImmediate(go);
  EXPECT_EQ(ui::menus::AvatarPanel::Instance(), nullptr);
}

}  // namespace
}  // namespace menu_test
