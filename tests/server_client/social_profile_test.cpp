/*
 * Exercises the social side of the client in two layers. The plain tests build profiles by hand
 * and check their map and JSON forms, identity, the shared profile cache and the photo download.
 * The fixture tests drive the Facebook provider through a scripted login backend: a test sets the
 * next login and graph answers, calls Init, then runs engine frames so the answers arrive and the
 * counters move. The provider, the SDK and the caches are process-wide, so the fixture and the
 * tests that use the caches clear them before and after use.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/engine/log.h"
#include "platform/sdk/social_login_sdk.h"
#include "server_client/debug_logger.h"
#include "server_client/facebook_provider.h"
#include "server_client/facebook_user_profile.h"
#include "server_client/simple_image_loader.h"
#include "server_client/social_network_type.h"
#include "server_client/social_user_profile.h"
#include "support/engine_driver.h"
#include "support/image_files.h"
#include "support/object_keys.h"

namespace {

using namespace server_client;
using platform::sdk::ScriptedSocialLoginBackend;
using platform::sdk::SocialLoginSdk;
using test_support::EngineDriver;

using test_support::Keys;

// Matching ignores case but needs the whole code: "Od" becomes "OD", while "fbx" does not count as
// "fb". Whatever is not recognised, including the empty string, maps to the placeholder "__".
TEST(SocialNetworkTypeTest, KnownCodesAreUpperCasedAndTheRestUnknown) {
  const std::pair<const char*, const char*> cases[] = {
      {"fb", "FB"}, {"VK", "VK"}, {"mm", "MM"}, {"Od", "OD"}, {"ok", "__"}, {"", "__"}, {"fbx", "__"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(SocialNetworkType::GetCorrectValue(in), out) << in;
}

TEST(SocialUserProfileTest, MapFormsKeepTheirKeyOrder) {
  SocialUserProfile plain("7", "VK");
  FacebookUserProfile fb("8", "FB");
  const std::vector<std::string> shortKeys{"id", "networktype", "first_name", "last_name", "photo_small",
                                           "photo_medium"};
  // The full form is the short form plus four keys at the end, so the expected list is built by
  // appending. The comparison is by order, not just by presence.
  std::vector<std::string> fullKeys = shortKeys;
  for (const char* k : {"link", "gender", "online", "invitable"}) fullKeys.push_back(k);
  EXPECT_EQ(Keys(plain.ToObject(false)), shortKeys);
  EXPECT_EQ(Keys(plain.ToObject(true)), fullKeys);
  // The Facebook profile leaves both photo keys out of its short form, yet its full form has the
  // same ten keys as the plain profile.
  EXPECT_EQ(Keys(fb.ToObject(false)), (std::vector<std::string>{"id", "networktype", "first_name", "last_name"}));
  EXPECT_EQ(Keys(fb.ToObject(true)), fullKeys);

  plain.FirstName = "Ann";
  plain.Gender = 2;
  plain.Online = true;
  // Fields that were not set still appear, as empty strings or false. Gender is written as a bare
  // number and the flags as JSON booleans, which a reader of this text has to expect.
  EXPECT_EQ(plain.ToJSONString(true),
            R"({"id":"7","networktype":"VK","first_name":"Ann","last_name":"","photo_small":"","photo_medium":"",)"
            R"("link":"","gender":2,"online":true,"invitable":false})");
}

TEST(SocialUserProfileTest, FromObjectReadsTheAlternativeKeysAndNormalises) {
  // Neither "id" nor "networktype" is present here, so both values have to come from the
  // alternative keys, and "vk" has to be upper-cased on the way in.
  auto map = std::make_shared<TrelkObject>(TrelkObject{{"networkid", "42"}, {"nt", "vk"}, {"first_name", "Bo"}});
  auto profile = SocialUserProfile::FromObject(map);
  EXPECT_EQ(profile->Id(), "42");
  EXPECT_EQ(profile->NetworkType(), "VK");
  EXPECT_EQ(profile->CombinedUserID(), "VK42");
  EXPECT_EQ(profile->FirstName, "Bo");

  // "id" wins over "networkid"; the first present code key wins.
  auto both = SocialUserProfile::FromObject(std::make_shared<TrelkObject>(
      TrelkObject{{"id", "1"}, {"networkid", "2"}, {"netid", "od"}, {"network_type", "fb"}, {"gender", "3"},
                  {"online", 1}, {"invitable", "true"}}));
  // The map offers "od" under "netid" and "fb" under "network_type". The second one wins although
  // it was added later, so the order in which keys are looked up decides, not the order of the
  // map.
  EXPECT_EQ(both->CombinedUserID(), "FB1");
  // Values of another type are converted: the text "3" becomes the number 3, the number 1 becomes
  // true, and so does the text "true".
  EXPECT_EQ(both->Gender, 3);
  EXPECT_TRUE(both->Online);
  EXPECT_TRUE(both->Invitable);

  // An empty value, a value that is not a map and a null profile pointer all give a usable blank
  // profile instead of null. The cast gives the null pointer a definite type, so the overload
  // taking a profile is the one chosen.
  for (const auto& nothing : {SocialUserProfile::FromObject(TrelkValue()), SocialUserProfile::FromObject(TrelkValue(5)),
                              SocialUserProfile::FromObject(static_cast<const SocialUserProfile*>(nullptr))}) {
    EXPECT_EQ(nothing->Id(), "");
    EXPECT_EQ(nothing->NetworkType(), "__");
  }
}

TEST(SocialUserProfileTest, JsonRoundTripAndCloneKeepEverythingButThePhoto) {
  SocialUserProfile original("5", "FB");
  original.FirstName = "Cy";
  original.LastName = "Dee";
  original.PhotoSmallURL = "http://p/s";
  original.PhotoMediumURL = "http://p/m";
  original.Link = "http://l";
  original.Gender = 1;
  original.Invitable = true;
  // A single pixel of four bytes is enough, as the test only needs a photo that is not null to
  // show that copies do not carry it.
  original.LoadedPhotoMedium = std::make_shared<platform::engine::Texture>(1, 1, std::vector<std::uint8_t>(4, 0));

  auto parsed = SocialUserProfile::FromJSON(original.ToJSONString(true));
  auto clone = original.Clone();
  // Three ways of copying are held to the same result: through JSON text, through Clone and
  // through FromObject with a profile pointer. Comparing the full JSON form covers every
  // serialised field at once.
  for (const auto& copy : {parsed, clone, SocialUserProfile::FromObject(&original)}) {
    EXPECT_EQ(copy->ToJSONString(true), original.ToJSONString(true));
    EXPECT_EQ(copy->LoadedPhotoMedium, nullptr);
  }
}

TEST(SocialUserProfileTest, EqualityAndHashFollowIdAndNetworkOnly) {
  SocialUserProfile a("9", "VK"), b("9", "VK"), c("9", "FB");
  a.FirstName = "A";
  b.FirstName = "B";
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_FALSE(a == c);
  EXPECT_TRUE(a.Equals("9", "VK"));
  // Equal hashes collapse in the set, so a size of one shows that std::hash gives the same value
  // for both profiles despite their different first names.
  std::unordered_set<std::size_t> hashes{std::hash<SocialUserProfile>{}(a), std::hash<SocialUserProfile>{}(b)};
  EXPECT_EQ(hashes.size(), 1u);

  SocialUserProfile d("1", "vk");  // the constructor keeps the code as given
  EXPECT_EQ(d.NetworkType(), "vk");
  // Unlike the constructor, the setter normalises the code, which is why the combined id below
  // starts with "VK" and not "vk".
  d.SetNetworkType("vk");
  d.SetId("2");
  EXPECT_EQ(d.CombinedUserID(), "VK2");
  EXPECT_EQ(d.ToString(), "VK2");
}

TEST(SocialUserProfileTest, OnlyProfilesWithIdAndFirstNameAreCached) {
  // The cache is static and may hold profiles from earlier tests, so it is emptied first to make
  // the count of one meaningful, and emptied again at the end.
  SocialProvider::ClearProfilesCache();
  auto named = std::make_shared<SocialUserProfile>("1", "FB");
  named->FirstName = "N";
  auto nameless = std::make_shared<SocialUserProfile>("2", "FB");
  auto idless = std::make_shared<SocialUserProfile>("", "FB");
  idless->FirstName = "I";
  for (const auto& p : {named, nameless, idless}) SocialProvider::AddProfileToCache(p);
  EXPECT_EQ(SocialProvider::CachedProfilesCount(), 1u);
  // The cache key is the network code followed by the id, "FB" and "1" here. The cache hands back
  // the same shared object, not a copy.
  EXPECT_EQ(SocialProvider::GetCachedProfile("FB1"), named);
  SocialProvider::ClearProfilesCache();
}

TEST(SocialUserProfileTest, LoadPhotoMediumDownloadsOnceThenAnswersAtOnce) {
  EngineDriver driver;
  SimpleImageLoader::ClearCache();
  std::vector<std::string> fetched;
  std::function<void(SimpleImageLoader::Download)> pending;
  // The stub answers nothing by itself. It records the address and keeps the completion callback
  // in pending, so the test decides when a download ends.
  SimpleImageLoader::SetHttpGet([&](const std::string& url, std::function<void(SimpleImageLoader::Download)> done) {
    fetched.push_back(url);
    pending = std::move(done);
    return std::function<void()>([] {});
  });
  auto profile = std::make_shared<SocialUserProfile>("3", "FB");
  profile->PhotoMediumURL = "http://photos/3/m";
  int calls = 0;
  auto loader = profile->LoadPhotoMedium([&](const platform::engine::TexturePtr&) { ++calls; });
  ASSERT_TRUE(loader);
  SimpleImageLoader::Download d;
  d.status = 200;
  d.body = test_support::MakePng(2, 2);
  pending(d);
  // The answer has been handed over, but the texture reaches the profile and the callback through
  // engine frames, so some have to run before checking.
  driver.Frames(2, 0.0);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(profile->LoadedPhotoMedium, nullptr);

  platform::engine::TexturePtr again;
  // With the photo already loaded there is no loader to return, and the callback runs inside the
  // call: no frame passes before the texture is compared.
  EXPECT_FALSE(profile->LoadPhotoMedium([&](const platform::engine::TexturePtr& t) { again = t; }));
  EXPECT_EQ(again, profile->LoadedPhotoMedium);
  EXPECT_EQ(fetched, std::vector<std::string>{"http://photos/3/m"});

  // A profile dropped while its photo loads is not touched by the answer.
  auto gone = std::make_shared<SocialUserProfile>("4", "FB");
  gone->PhotoMediumURL = "http://photos/4/m";
  bool touched = false;
  gone->LoadPhotoMedium([&](const platform::engine::TexturePtr&) { touched = true; });
  // This drops the test's own reference while the request is open. The same successful answer is
  // then delivered, so a silent callback can only come from the profile being gone.
  gone.reset();
  pending(d);
  driver.Frames(2, 0.0);
  EXPECT_FALSE(touched);
  // The stub captures local variables by reference, so it has to be removed before they go out of
  // scope.
  SimpleImageLoader::SetHttpGet(nullptr);
  SimpleImageLoader::ClearCache();
}

// Gives each test a fresh provider on top of a scripted login backend and counts both ways of
// reporting: callbacks passed to Init, and events.
class FacebookProviderTest : public ::testing::Test {
 protected:
  // The old instance goes before the handlers are added, since they must land on the instance the
  // test will use. The static event is cleared separately because it does not belong to an
  // instance.
  void SetUp() override {
    FacebookProvider::DestroyInstance();
    FacebookProvider::InstanceInitializationComplete.Clear();
    SocialProvider::ClearProfilesCache();
    sdk.Reset();
    sdk.SetBackend(backend);
    sdk.SetGraphEndpoint("https://graph.test/");
    backend->GraphAnswers["me"] = {"", R"({"id":"77","first_name":"Ann","last_name":"Lee","picture":{}})"};
    backend->AppLinkAnswer = {"https://app.test/play?ref=1", ""};
    provider().InitializationComplete.Add([this] { ++completeEvents; });
    provider().InitializationFailed.Add([this] { ++failedEvents; });
    FacebookProvider::InstanceInitializationComplete.Add([this] { ++instanceEvents; });
  }
  // The static event holds a handler that captures this fixture, so it has to be cleared before
  // the fixture is destroyed.
  void TearDown() override {
    sdk.LogOut();
    FacebookProvider::DestroyInstance();
    FacebookProvider::InstanceInitializationComplete.Clear();
    sdk.Reset();
  }
  FacebookProvider& provider() { return FacebookProvider::Instance(); }
  void Init() {
    provider().Init([this] { ++successes; }, [this] { ++failures; });
  }
  void Frames(int n = 3) { driver.Frames(n, 0.0); }
  // Logs in through the SDK alone, without the provider, and then zeroes the login counter. A
  // later count of zero therefore means that the provider itself asked for no login.
  void LoggedInAlready() {
    backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"77", "77.sig"}};
    sdk.Init(nullptr);
    sdk.LogInWithReadPermissions({"public_profile"}, nullptr);
    Frames(1);
    ASSERT_TRUE(sdk.IsLoggedIn());
    backend->LoginCalls = 0;
  }

  EngineDriver driver;
  SocialLoginSdk& sdk = SocialLoginSdk::Instance();
  std::shared_ptr<ScriptedSocialLoginBackend> backend = std::make_shared<ScriptedSocialLoginBackend>();
  int successes = 0, failures = 0, completeEvents = 0, failedEvents = 0, instanceEvents = 0;
};

TEST_F(FacebookProviderTest, InitLogsInReadsTheProfileAndCompletes) {
  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"77", "77.sig"}};
  EXPECT_FALSE(FacebookProvider::InstanceInitialized());
  Init();
  Frames();
  EXPECT_EQ(backend->LastPermissions, FacebookProvider::SUPPORTED_READ_PERMISSIONS);
  EXPECT_EQ(backend->LastPath, "me");
  EXPECT_EQ(backend->LastForm.at("fields"), "id,first_name,last_name,picture");
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(completeEvents, 1);
  EXPECT_EQ(instanceEvents, 1);
  EXPECT_TRUE(FacebookProvider::InstanceInitialized());

  const auto& profile = provider().PlayerProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_NE(dynamic_cast<FacebookUserProfile*>(profile.get()), nullptr);
  EXPECT_EQ(profile->CombinedUserID(), "FB77");
  EXPECT_EQ(profile->LastName, "Lee");
  // The "picture" object in the scripted answer is empty, so both photo addresses have to be built
  // from the graph endpoint, the user id and the size: 50 for small, 100 for medium.
  EXPECT_EQ(profile->PhotoSmallURL, "https://graph.test/77/picture/?width=50&height=50");
  EXPECT_EQ(profile->PhotoMediumURL, "https://graph.test/77/picture/?width=100&height=100");
  EXPECT_EQ(SocialProvider::GetCachedProfile("FB77"), profile);
  // The backend's link ends in "?ref=1", and the provider is expected to keep only the part before
  // the query.
  EXPECT_EQ(provider().AppLink(), "https://app.test/play");
}

TEST_F(FacebookProviderTest, AnAlreadyLoggedInPlayerSkipsTheLogin) {
  LoggedInAlready();
  Init();
  Frames();
  EXPECT_EQ(backend->LoginCalls, 0);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(instanceEvents, 1);

  // A second Init answers its caller without raising the events again.
  Init();
  Frames();
  EXPECT_EQ(successes, 2);
  EXPECT_EQ(instanceEvents, 1);
}

TEST_F(FacebookProviderTest, EveryFailureReachesTheFailCallback) {
  struct Case {
    const char* name;
    ScriptedSocialLoginBackend::LoginAnswer login;
    SocialLoginSdk::GraphResult profile;
  };
  const Case cases[] = {
      {"login refused", {"denied", false, std::nullopt}, {"", "{}"}},
      {"login cancelled", {"", true, std::nullopt}, {"", "{}"}},
      {"profile error", {"", false, SocialLoginSdk::AccessToken{"1", "t"}}, {"rate limited", ""}},
      {"profile not json", {"", false, SocialLoginSdk::AccessToken{"1", "t"}}, {"", "not json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The token of the previous case is dropped first. Otherwise the profile cases would leave the
    // SDK logged in and the next Init would take the path that skips the login.
    sdk.LogOut();
    successes = failures = failedEvents = 0;
    backend->NextLogin = c.login;
    backend->GraphAnswers["me"] = c.profile;
    platform::engine::LogCapture log;
    Init();
    Frames();
    DebugLogger::Flush();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(failedEvents, 1);
    EXPECT_FALSE(FacebookProvider::InstanceInitialized());
    // A refused or cancelled login and a bad profile answer are logged with different texts, so
    // either one satisfies the check.
    EXPECT_TRUE(log.Contains("[FacebookProvider] Login failed. Error: ") ||
                log.Contains("[FacebookProvider] response error: "));
  }
}

TEST_F(FacebookProviderTest, ALoggedInInitWhoseProfileFailsAlsoFails) {
  LoggedInAlready();
  // Replaces the good answer from SetUp, so the login is valid and the profile request is the one
  // step that can fail.
  backend->GraphAnswers["me"] = {"expired token", ""};
  Init();
  Frames();
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(failures, 1);
}

TEST_F(FacebookProviderTest, LoggingOutOfTheSdkRaisesLoggedOut) {
  backend->NextLogin = {"", false, SocialLoginSdk::AccessToken{"77", "77.sig"}};
  Init();
  Frames();
  ASSERT_TRUE(FacebookProvider::InstanceInitialized());
  int loggedOut = 0;
  provider().LoggedOut.Add([&] { ++loggedOut; });
  sdk.LogOut();
  // No frame runs after LogOut, so the event has to be raised inside that call, and the profile is
  // already gone when it returns.
  EXPECT_EQ(loggedOut, 1);
  EXPECT_FALSE(FacebookProvider::InstanceInitialized());
  EXPECT_EQ(provider().PlayerProfile(), nullptr);
}

}  // namespace
