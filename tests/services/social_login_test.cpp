/*
 * Checks signing in with a social account from login to logout, along with the player's name. A
 * scripted login backend plays the social network, and script handlers play a game server that
 * remembers the "facebook" attribute. That memory closes the loop: what a login sends is what the
 * next profile refresh reads back, and the comparison decides whether anything is sent again.
 * Tests wait for an expected request with PumpFor, then call Settle before asserting that nothing
 * more was sent.
 */
#include <gtest/gtest.h>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "interfaces/ui/menus/i_avatar_manager.h"
#include "meta_fixture.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/social_login_sdk.h"
#include "server_client/facebook_auth_provider.h"
#include "server_client/facebook_provider.h"
#include "server_client/social_user_profile.h"
#include "server_client/trelk_auth_communicator.h"
#include "services/velkor_player.h"
#include "core/localization_controller.h"
#include "platform/sdk/localization_package.h"

namespace services {
namespace {

namespace sdk = platform::sdk;
using core::EventMessage;
using core::PlayerPrefsHelper;
using server_client::FacebookProvider;
using server_client::TrelkObject;

// Registers itself as the current avatar manager for as long as it lives, so only one should exist
// at a time. The destructor clears the pointer before it could dangle.
class CountingAvatars : public ui::menus::IAvatarManager {
 public:
  CountingAvatars() { Current() = this; }
  ~CountingAvatars() override { Current() = nullptr; }
  void SetSocialAvatar() override { ++social; }
  int social = 0;
};

class SocialLoginTest : public testing::MetaGameTest {
 protected:
  void SetUp() override {
    MetaGameTest::SetUp();
    // The provider is a singleton; dropping it keeps a login from an earlier test out of this one.
    FacebookProvider::DestroyInstance();
    auto& social = sdk::SocialLoginSdk::Instance();
    social.Reset();
    social.SetBackend(backend);
    // The token's user id matches the id in the "me" answer below, so both describe the same
    // person.
    backend->NextLogin = {"", false, sdk::SocialLoginSdk::AccessToken{"77", "social-token"}};
    backend->GraphAnswers["me"] = {"", R"({"id":"77","first_name":"Ann","last_name":"Lee"})"};
    // The server keeps the "facebook" attribute it is sent.
    script.Handle("attr.set", [this](const TrelkObject& in) {
      std::lock_guard lock(mutex);
      // The value is kept whatever code is returned, so even a refused "attr.set" changes
      // `stored`.
      if (in.SafeGetString("key", "") == "facebook") stored = in.SafeGetString("val", "");
      return std::pair<std::string, std::string>{setCode, R"({"key":"facebook"})"};
    });
    // Built anew for each request, so a refresh sees the latest `stored`. The profile is itself
    // JSON text, hence the conversion to a quoted, escaped string.
    script.Handle("attr.getAll", [this](const TrelkObject&) {
      std::lock_guard lock(mutex);
      return std::pair<std::string, std::string>{
          "ok", R"({"data":[{"key":"level","val":3},{"key":"facebook","val":)" +
                    TrelkObject::ConvertToJSONString(server_client::TrelkValue(stored)) + "}]}"};
    });
    script.Set("logic.incVar", "ok", R"({"name":"fb_login"})");
    // The social account belongs to no game account yet: the library binds it.
    script.Set("auth.exists", "notFound", "{}");
  }
  void TearDown() override {
    FacebookProvider::DestroyInstance();
    sdk::SocialLoginSdk::Instance().Reset();
    // Providers are registered statically, and the collision test adds one that must not reach the
    // next test.
    server_client::TrelkAuthCommunicator::ResetProviders();
    MetaGameTest::TearDown();
  }
  std::string Stored() {
    std::lock_guard lock(mutex);
    return stored;
  }
  int Reward() const { return platform::engine::SettingsStore::Current().GetInt("FbReward", 0); }
  // Until the follow-up requests stop: two fences in a row see no other traffic.
  void Settle() {
    // The fence adds one request of its own. With 7 keys before, 8 after means silence, while 10
    // means follow-ups were still running and another round is needed. After 20 rounds it returns
    // without failing the test.
    for (int i = 0; i < 20; ++i) {
      const auto before = script.Keys().size();
      Fence();
      if (script.Keys().size() == before + 1) return;
    }
  }

  std::shared_ptr<sdk::ScriptedSocialLoginBackend> backend = std::make_shared<sdk::ScriptedSocialLoginBackend>();
  // Guards `stored` and `setCode`, which are shared between the test body and the server handlers.
  std::mutex mutex;
  std::string stored;
  std::string setCode = "ok";
  CountingAvatars avatars;
  testing::BusCounter social{{std::string(EventMessage::FbLoggedIn), std::string(EventMessage::OnBindCollision)}};
};

TEST_F(SocialLoginTest, AFirstSocialLoginSendsTheProfileClaimsTheRewardOnceThenShowsTheSocialName) {
  LoadProfile();
  EXPECT_EQ(character->FacebookProfile(), nullptr);
  EXPECT_EQ(character->FacebookProfileData(), std::nullopt);

  character->FacebookInit();
  ASSERT_TRUE(PumpFor("attr.set", 1));
  ASSERT_TRUE(PumpFor("logic.incVar", 1));
  Settle();
  EXPECT_EQ(backend->LastPermissions, FacebookProvider::SUPPORTED_READ_PERMISSIONS);
  const auto sent = server_client::SocialUserProfile::FromJSON(Stored());
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->Id(), "77");
  EXPECT_EQ(sent->FirstName, "Ann");
  EXPECT_EQ(script.Requests("logic.incVar").front()->SafeGetString("name", ""), "fb_login");
  EXPECT_EQ(Reward(), 1);
  // The default of -1 tells a setting never written from one written as 0.
  EXPECT_EQ(PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", -1), 0);

  // The refresh after it finds the profile stored: the social avatar and name, nothing sent.
  ASSERT_NE(character->FacebookProfile(), nullptr);
  EXPECT_GE(avatars.social, 1);
  EXPECT_EQ(Velkor::Player::Name(), "Ann");
  EXPECT_GE(social[std::string(EventMessage::FbLoggedIn)], 2) << "every completed sync";
  Refresh();
  Settle();
  EXPECT_EQ(script.Count("attr.set"), 1) << "an unchanged profile is not sent again";
  EXPECT_EQ(script.Count("logic.incVar"), 1) << "the reward is asked once";
}

TEST_F(SocialLoginTest, TheRewardIsMarkedOnlyWhenGranted) {
  script.Set("logic.incVar", "logicFailed", R"({"name":"fb_login"})");
  LoadProfile();
  character->FacebookInit();
  ASSERT_TRUE(PumpFor("logic.incVar", 1));
  Settle();
  EXPECT_EQ(Reward(), 0) << "an error keeps the reward to claim";

  // The profile changes on the network: sent again, and the reward asked again.
  {
    std::lock_guard lock(mutex);
    // What changes here is the server's copy. The network still answers "Ann", so the next sync
    // finds a difference and sends the profile.
    stored = R"({"id":"77","first_name":"Old"})";
  }
  script.Set("logic.incVar", "ok", R"({"name":"fb_login"})");
  Refresh();
  // The refused request counts too, so the second one is the retry.
  ASSERT_TRUE(PumpFor("logic.incVar", 2));
  Settle();
  EXPECT_EQ(Reward(), 1);

  // A refused "attr.set" claims nothing and refreshes nothing.
  {
    std::lock_guard lock(mutex);
    stored = R"({"id":"77","first_name":"Older"})";
    setCode = "wrongState";
  }
  // Clears the mark so that an already claimed reward cannot be the reason no request follows.
  platform::engine::SettingsStore::Current().SetInt("FbReward", 0);
  const int refreshes = script.Count("attr.getAll");
  Refresh();
  Settle();
  EXPECT_EQ(script.Count("logic.incVar"), 2);
  // The one extra is the Refresh above; an accepted "attr.set" would have led to another.
  EXPECT_EQ(script.Count("attr.getAll"), refreshes + 1);
}

TEST_F(SocialLoginTest, ALogoutClearsTheProfileEverywhere) {
  LoadProfile();
  character->FacebookInit();
  ASSERT_TRUE(PumpFor("attr.set", 1));
  Settle();
  ASSERT_NE(character->FacebookProfile(), nullptr);

  character->FacebookLogout();
  EXPECT_EQ(PlayerPrefsHelper::GetInt("IsUseLocalAvatarImage", -1), 1);
  EXPECT_FALSE(sdk::SocialLoginSdk::Instance().IsLoggedIn());
  // The local profile is gone at once, before the server has been told.
  EXPECT_EQ(character->FacebookProfile(), nullptr);
  ASSERT_TRUE(PumpFor("attr.set", 2));
  Settle();
  EXPECT_EQ(Stored(), "") << "the attribute becomes empty text";
  EXPECT_EQ(character->FacebookProfile(), nullptr) << "the refresh finds no profile";
  const int sets = script.Count("attr.set");
  Refresh();
  Settle();
  EXPECT_EQ(script.Count("attr.set"), sets) << "logged out: no sync";
}

TEST_F(SocialLoginTest, ABindingCollisionSwitchesToTheSocialAccount) {
  // The social account exists and is tied to a different game account, which is what makes binding
  // it a collision.
  script.Set("auth.exists", "ok", R"({"isSame":false,"name":"Other racer"})");
  LoadProfile();
  auto provider = server_client::TrelkAuthCommunicator::AddAuthProvider<server_client::FacebookAuthProvider>();
  // Capturing has to start before the login, or the collision's log line could be missed.
  platform::engine::LogCapture log;
  character->FacebookInit();
  ASSERT_TRUE(Pump([&] { return log.Contains("OnAccountBindingCollision fb - Other racer"); }));
  EXPECT_EQ(social[std::string(EventMessage::OnBindCollision)], 1);
  EXPECT_EQ(server_client::TrelkAuthCommunicator::CurrentProvider(), provider);
  ASSERT_TRUE(Pump([&] { return !communicator->Connected(); })) << "disconnected, to log in again";
}

TEST_F(SocialLoginTest, ThePlayersNameIsSentOnceAndAnEmptyOneReadsAsAnonymous) {
  platform::sdk::LocalizationPackage::Instance().SetTerm("en", "ANONYM_NAME", "Racer #");
  core::LocalizationController::SetLanguage("", "en", false, true);
  LoadProfile();
  // Requests made while loading are left out of the count, and this number doubles as the index of
  // the first new one.
  const int before = script.Count("action.run/user.setName");
  Velkor::Player::SetName("Kit");
  Velkor::Player::SetName("Kit");
  Velkor::Player::SetName("");
  // Three calls give two requests: "Kit", then the empty name; the repeated "Kit" is dropped.
  ASSERT_TRUE(PumpFor("action.run/user.setName", before + 2));
  // Gives a third request the chance to arrive before the exact count is checked.
  Fence();
  EXPECT_EQ(script.Count("action.run/user.setName"), before + 2);
  const auto sent = script.Requests("action.run/user.setName");
  // The "?" default tells a missing field from an empty name.
  EXPECT_EQ(sent[before]->SafeGetString("name", "?"), "Kit");
  EXPECT_EQ(sent[before + 1]->SafeGetString("name", "?"), "") << "the server gets what was set";
  // The anonymous term "Racer #" is followed by the number 501.
  EXPECT_EQ(Velkor::Player::Name(), "Racer #501");
}

}  // namespace
}  // namespace services
