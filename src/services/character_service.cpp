/*
 * Loads the player's profile from the server as a chain of requests and opens the main scene once
 * it is complete. The variables' answer requests the logic trees and attributes, and the
 * attributes' answer requests cars and chests; variables and attributes that arrive as server
 * messages join the same path through HandleMessage. Attributes, cars and chests each set a flag
 * and then try the start gate. The social login check hangs off the attributes' answer and, after
 * storing a changed profile, requests the attributes again. Request callbacks go through Guarded,
 * so a late answer cannot reach a destroyed service.
 */
#include "services/character_service.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "core/event_controller.h"
#include "core/event_message.h"
#include "core/localization_controller.h"
#include "core/player_prefs_helper.h"
#include "core/wall_clock.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "server_api/trelk_api.h"
#include "server_api/trelk_tables.h"
#include "interfaces/ui/menus/i_avatar_manager.h"
#include "platform/engine/settings_store.h"
#include "platform/sdk/social_login_sdk.h"
#include "server_api/trelk_api_module_logic.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_client/bind_provider.h"
#include "server_client/facebook_provider.h"
#include "server_client/social_user_profile.h"
#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"
#include "services/velkor_player.h"
#include "services/analytic_core.h"
#include "services/user_level_data.h"

namespace services {

namespace engine = platform::engine;
namespace sdk = platform::sdk;
using core::EventController;
using core::EventMessage;
using core::PlayerPrefsHelper;
using server_api::TrelkApi;
using server_client::TrelkObject;
using server_client::TrelkObjectPtr;

namespace {

constexpr const char* kTag = "<color=cyan>[CharacterService]: </color>";
// Seconds in a day, 64 bits wide so that a product with a day count is not computed in int.
constexpr std::int64_t kDay = 86400;

void Error(const std::string& text) { engine::Log::Error(std::string(kTag) + text); }

AnalyticCore* Analytics() { return AnalyticCore::Instance(); }

// Copies each item into an object of its own. A caller still holding items from an earlier answer
// keeps them unchanged when the list is replaced.
template <class T>
std::vector<std::shared_ptr<T>> Shared(const std::vector<T>& items) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(std::make_shared<T>(item));
  return out;
}

// Gives the UTC calendar date as year-month-day: 86400 becomes "1970-01-02". The floor rounds
// towards the past, so a time before 1970 also lands on the right day.
std::string DateOf(std::int64_t unixSeconds) {
  using namespace std::chrono;
  const year_month_day ymd{floor<days>(sys_seconds{seconds{unixSeconds}})};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

}  // namespace

// Wraps a callback so that it runs only while the service lives. The lambda holds a weak reference
// to the shared cell that contains `this`, and the call is dropped when the cell is gone or holds
// null. Locking keeps the cell alive, not the service. The return type is deduced, so this
// definition must stay above its first use.
template <class F>
auto CharacterService::Guarded(F f) {
  std::weak_ptr<CharacterService*> weak = self_;
  return [weak, f](auto&&... args) {
    if (auto self = weak.lock(); self && *self) f(**self, args...);
  };
}

// An unset `tablesLoaded` falls back to TrelkApi's own check. self_ has to exist before the body
// runs, because HookBindingCollision builds a guarded callback from it.
CharacterService::CharacterService(std::shared_ptr<core::LazyService<INotificationsService>> notifications,
                                   std::shared_ptr<ui::popups::IPopupService> popupService,
                                   std::function<bool()> tablesLoaded)
    : _notifications(std::move(notifications)),
      _popupService(std::move(popupService)),
      _tablesLoaded(tablesLoaded ? std::move(tablesLoaded) : &TrelkApi::TablesLoaded),
      self_(std::make_shared<CharacterService*>(this)) {
  subscriptions_ += EventController::Listen<&CharacterService::OnSceneLoaded>(EventMessage::OnSceneLoaded, this);
  subscriptions_ += EventController::Listen<&CharacterService::OnSceneUnloaded>(EventMessage::OnSceneUnloaded, this);
  subscriptions_ +=
      EventController::Listen<&CharacterService::ProcessTrelkMessage>(EventMessage::OnServerResponse, this);
  // Does nothing while the communicator does not exist yet; CheckFacebook tries again after each
  // attributes answer.
  HookBindingCollision();
}

// Empties the cell before any member is destroyed, so a guarded callback that fires from here on
// finds null and returns.
CharacterService::~CharacterService() { *self_ = nullptr; }

void CharacterService::Dispose() {
  Error("CharacterService is disposed");
}

// ---- levels

std::vector<int> CharacterService::ExpTableFrom(const ExperienceRows& rows) {
  // Entry i holds the value of row id i + 1. With rows 1, 2 and 4 the loop stops at the missing id
  // 3, giving two levels and leaving row 4 out. A null row ends the table in the same way.
  std::vector<int> table;
  table.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto it = rows.find(static_cast<std::int32_t>(i + 1));
    if (it == rows.end() || !it->second) {
      // The levels end where the ids stop running on.
      engine::Log::Error(std::string(kTag) + "Experience table has no row " + std::to_string(i + 1) +
                         ": levels end at " + std::to_string(i));
      break;
    }
    table.push_back(it->second->value);
  }
  return table;
}

// Walks up until the next threshold lies above `exp`. With {0, 100, 300}, 150 passes 100, stops at
// 300 and gives {2, 300}; exactly 100 is already level 2. The first entry is never compared, so
// any lower value is level 1. An empty table gives {0, 0}.
std::array<int, 2> CharacterService::CalculateLevel(const std::vector<int>& table, int exp) {
  std::array<int, 2> result{0, 0};
  const std::size_t n = table.size();
  for (std::size_t j = 0; j < n; ++j) {
    result[0] = static_cast<int>(j + 1);
    // The top level has no next threshold, so entry 1 keeps the last one read: 500 in the table
    // above gives {3, 300}.
    if (j + 1 == n) break;
    result[1] = table[j + 1];
    if (exp < table[j + 1]) break;
  }
  return result;
}

// Share of the way from the level's own threshold to the next. With {0, 100, 300, 600}, level 2
// and 150 experience, low is 100 and high is 300, giving 0.25. The result is not clamped:
// experience outside the level's span falls below 0 or above 1.
float CharacterService::GetProgressToLevel(const std::vector<int>& table, int level, int exp) {
  const int n = static_cast<int>(table.size());
  // Also covers an empty table, where n - 1 is -1, and keeps both indexes below in range.
  if (level < 0 || level >= n - 1) return 0.0f;
  const int low = level - 1 < 0 ? 0 : table[level - 1];
  const int high = table[level];
  // Equal thresholds: the level is already complete.
  if (high == low) return 1.0f;
  return static_cast<float>(exp - low) / static_cast<float>(high - low);
}

// Without design tables the current table is left as it is, so the lazy callers below try again on
// their next call.
void CharacterService::BuildExpTable() {
  const auto& tables = TrelkApi::Tables();
  if (!tables) {
    Error("BuildExpTable: no design tables");
    return;
  }
  _expTable = ExpTableFrom(tables->Experience.Items());
}

// Builds the table on first use. If the design tables are still absent it stays empty and the
// result is {0, 0}.
std::array<int, 2> CharacterService::CalculateLevel(int exp) {
  if (_expTable.empty()) BuildExpTable();
  return CalculateLevel(_expTable, exp);
}

float CharacterService::GetProgressToLevel(int level, int exp) {
  if (_expTable.empty()) BuildExpTable();
  return GetProgressToLevel(_expTable, level, exp);
}

// ---- the profile chain

void CharacterService::GetVars() {
  // The callback ignores the error code, so the chain goes on to the attributes even when the
  // variables' request fails.
  const auto& vars = TrelkApi::Vars();
  if (!vars || !vars->GetAll(Guarded([](CharacterService& s, const std::string&, const auto&) { s.OnGetAllVars(); })))
    Error("GetVars: no request possible");
}

// Second link of the chain, reached from the GetVars callback and from a "vars.getAll" message
// alike.
void CharacterService::OnGetAllVars() {
  _vars = TrelkApi::Vars();
  GetLogic();
  GetAllUserAttrs(false);
}

void CharacterService::GetLogic() {
  const auto& logic = TrelkApi::Logic();
  if (!logic) return;
  logic->Get(false, Guarded([](CharacterService& s, const std::string& errorCode,
                               const std::vector<server_api::UserLogicTree>& trees) {
    // A failed answer keeps the trees already held and raises no event.
    if (errorCode != "ok") return;
    s._logic = trees;
    EventController::Invoke(EventMessage::OnGetLogic);
  }));
}

void CharacterService::GetAllUserAttrs(bool) {
  Error("GetAll");
  const auto& attrs = TrelkApi::UserAttr();
  if (!attrs) return;
  attrs->GetAll(Guarded([](CharacterService& s, const std::string&,
                           const std::shared_ptr<server_api::UserAttributes>& model) { s.OnGetAllAttributes(model); }));
}

// Success is judged by the callback's second string; the first is ignored. The trees are then read
// again, and for tree 5 the attributes as well.
void CharacterService::LogicIncVar(const std::string& incName, int treeID) {
  const auto& logic = TrelkApi::Logic();
  if (!logic) return;
  logic->IncVar(incName, treeID, 0, Guarded([treeID](CharacterService& s, const std::string&, const std::string& code) {
    if (code != "ok") return;
    s.GetLogic();
    if (treeID == 5) s.GetAllUserAttrs(false);
  }));
}

// Takes in a new set of attributes, whether from the request or from a server message. A null
// model changes nothing and leaves the flag unset. _allAttrs must be stored before the event and
// before SetDaysFromStart, which reads it.
void CharacterService::OnGetAllAttributes(const std::shared_ptr<server_api::UserAttributes>& attrs) {
  Error("GetAll callback");
  if (!attrs) return;
  PlayerPrefsHelper::SetInt("userExp", attrs->exp());
  PlayerPrefsHelper::SetInt("userLevel", attrs->level());
  // Entry 1 is the next level's threshold, not the player's level.
  _experienceForLevel = CalculateLevel(attrs->exp())[1];
  _allAttrs = attrs;
  // Measured against UTC: the server's VIP start is a Unix time.
  _vipTimeLeft = static_cast<int>(static_cast<std::int64_t>(attrs->vipTS()) +
                                  static_cast<std::int64_t>(attrs->vipDays()) * kDay - core::WallClock::UnixSeconds());
  // The profile is stored escaped: undone as a regular-expression unescape does.
  SetFacebookProfileData(attrs->facebook().empty() ? std::string()
                                                   : core::LocalizationController::Unescape(attrs->facebook()));
  // Needs the profile set just above, since it is compared with the one the social login reports.
  CheckFacebook();
  EventController::Invoke(EventMessage::OnUpdateUserInfo);
  _userDataLoaded = true;
  if (auto* analytics = Analytics()) analytics->CastDataLoaded("user data");
  // On the first login cars and chests are requested only below, so the gate stays shut here. On a
  // later refresh their flags are already set and this call can open it.
  TryRunMainScene();
  SetDaysFromStart();
  GetCars();
  GetChests();
}

// The three lists are replaced together before the event, so listeners see one consistent answer.
// The flag is raised whatever the error code.
void CharacterService::GetCars() {
  const auto& action = TrelkApi::Action();
  if (!action) return;
  action->CarGet(Guarded([](CharacterService& s, const std::string&, const auto& blueprints, const auto& materials,
                            const auto& cars) {
    s._userBlueprints = Shared(blueprints);
    s._userMaterials = Shared(materials);
    s._userCars = Shared(cars);
    EventController::Invoke(EventMessage::OnUpdateCarInfo);
    s._carDataLoaded = true;
    if (auto* analytics = Analytics()) analytics->CastDataLoaded("user cars");
    s.TryRunMainScene();
  }));
}

// Same pattern as GetCars. Cars and chests may answer in either order, so both try the gate.
void CharacterService::GetChests() {
  const auto& action = TrelkApi::Action();
  if (!action) return;
  action->ChestGet(Guarded([](CharacterService& s, const std::string&, const auto& chests, std::int32_t) {
    s._chests = Shared(chests);
    EventController::Invoke(EventMessage::OnUpdateChestInfo);
    s._chestDataLoaded = true;
    if (auto* analytics = Analytics()) analytics->CastDataLoaded("user chests");
    s.TryRunMainScene();
  }));
}

// Start gate, tried after each of the three answers. It opens only when all three flags are set,
// the active scene is "Start", the tutorial setting is 0, the design tables are loaded and no load
// has begun.
void CharacterService::TryRunMainScene() {
  // A missing setting reads as 1, which keeps the gate shut.
  const int tutor = PlayerPrefsHelper::GetInt("tutor", 1);
  if (!MainSceneCanBeLoaded() || engine::SceneManager::GetActiveScene().Name() != "Start" || tutor != 0 ||
      _mainSceneLoadingStarted || !(_tablesLoaded && _tablesLoaded()))
    return;
  EventController::Invoke(EventMessage::OnDataHasLoaded);
  if (auto* analytics = Analytics()) analytics->RefreshFields();
  _mainSceneLoadingStarted = true;
  if (!engine::SceneManager::LoadSceneAsync("Main", engine::LoadSceneMode::Additive))
    Error("\"Main\" could not be loaded");
}

// Runs once per service object, since later attribute refreshes find the flag set.
void CharacterService::SetDaysFromStart() {
  if (_daysSetted || !_allAttrs) return;
  const std::int64_t n = core::WallClock::UnixSeconds();
  const std::int64_t r = _allAttrs->regTS();
  // Counts full 24-hour spans since registration, starting from 1, not calendar days: 90000
  // seconds after registration is 90000 / 86400 + 1 = day 2.
  PlayerPrefsHelper::SetInt("day", static_cast<int>((n - r) / kDay + 1));
  PlayerPrefsHelper::SetString("installDate", DateOf(r));
  if (auto* analytics = Analytics()) analytics->RefreshFields();
  _daysSetted = true;
}

void CharacterService::OnSceneLoaded(int index) {
  // Loading the scene with index 0 re-arms the gate, so the main scene can be started again.
  if (index == 0) _mainSceneLoadingStarted = false;
}

// ---- social login

std::optional<std::string> CharacterService::FacebookProfileData() const {
  if (!_facebookProfile) return std::nullopt;
  return _facebookProfile->ToJSONString(true);
}

void CharacterService::SetFacebookProfileData(const std::string& text) {
  if (text.empty()) {
    _facebookProfile = nullptr;
    return;
  }
  try {
    _facebookProfile = server_client::SocialUserProfile::FromJSON(text);
  } catch (const std::exception& e) {
    // An unreadable profile counts as none, so the start goes on.
    Error(std::string("unreadable social profile: ") + e.what());
    _facebookProfile = nullptr;
  }
}

void CharacterService::FacebookInit() {
  auto ok = Guarded([](CharacterService& s) { s.OnFacebookInitialized(); });
  server_client::FacebookProvider::Instance().Init([ok] { ok(); }, [] {});
}

// Clears the profile locally at once, then stores an empty text on the server. Only a successful
// write refreshes the attributes, whose empty profile then matches the local state.
void CharacterService::FacebookLogout() {
  PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 1);
  sdk::SocialLoginSdk::Instance().LogOut();
  _facebookProfile = nullptr;
  const auto& attrs = TrelkApi::UserAttr();
  if (!attrs) return;
  attrs->Set("facebook", server_client::TrelkValue(std::string()),
             Guarded([](CharacterService& s, const std::string& code, const std::string&, const auto&) {
               if (code == "ok") s.GetAllUserAttrs(false);
             }));
}

// Runs after each attributes answer. The check needs an initialised SDK, so it either runs at once
// or waits for the init callback.
void CharacterService::CheckFacebook() {
  HookBindingCollision();
  auto& sdk = sdk::SocialLoginSdk::Instance();
  if (sdk.IsInitialized()) {
    RunFacebookCheck();
    return;
  }
  auto check = Guarded([](CharacterService& s) { s.RunFacebookCheck(); });
  sdk.Init([check] { check(); });
}

// Does nothing unless the player is logged in. An existing provider is used directly; otherwise
// one is created and initialised first, and both ways end in OnFacebookInitialized.
void CharacterService::RunFacebookCheck() {
  auto& sdk = sdk::SocialLoginSdk::Instance();
  if (server_client::FacebookProvider::InstanceInitialized() && sdk.IsLoggedIn()) {
    engine::Log::Info("FB InstanceInitialized");
    OnFacebookInitialized();
  } else if (sdk.IsInitialized() && sdk.IsLoggedIn()) {
    auto ok = Guarded([](CharacterService& s) { s.OnFacebookInitialized(); });
    server_client::FacebookProvider::Instance().Init([ok] { ok(); }, [] {});
  }
}

// Shows the stored profile, announces the login, then stores the current profile on the server if
// it differs from the one held.
void CharacterService::OnFacebookInitialized() {
  static constexpr const char* kMagenta = "<color=magenta>[CharacterService]: </color> ";
  engine::Log::Info(std::string(kMagenta) + "Facebook initialized");
  if (_facebookProfile) {
    engine::Log::Info(std::string(kMagenta) + "UpdatePlayerAvatar - fb playerProfile ok");
    // No separate social picture is kept: the avatar manager shows the photo.
    if (auto* avatars = ui::menus::IAvatarManager::Current()) avatars->SetSocialAvatar();
    Velkor::Player::SetName(_facebookProfile->FirstName);
  }
  EventController::Invoke(EventMessage::FbLoggedIn);
  // Null when the provider does not exist yet; nothing is sent in that case.
  const auto current = server_client::FacebookProvider::InstanceInitialized()
                           ? server_client::FacebookProvider::Instance().PlayerProfile()
                           : nullptr;
  if (const auto stored = FacebookProfileData()) {
    try {
      const auto copy = server_client::SocialUserProfile::FromJSON(*stored);
      // Equal profiles end the cycle here. A successful send requests the attributes, their answer
      // runs this check again, and without this return each round would send once more. Only the
      // id, both names and the two picture addresses count as a change.
      if (copy && current && copy->Id() == current->Id() && copy->FirstName == current->FirstName &&
          copy->LastName == current->LastName && copy->PhotoSmallURL == current->PhotoSmallURL &&
          copy->PhotoMediumURL == current->PhotoMediumURL)
        return;
    } catch (const std::exception&) {
      // Compared as different: the current profile is sent.
    }
  }
  engine::Log::Error("Send data");
  if (!current) return;
  PlayerPrefsHelper::SetInt("IsUseLocalAvatarImage", 0);
  const std::string json = current->ToJSONString(true);
  const auto& attrs = TrelkApi::UserAttr();
  if (!attrs) return;
  attrs->Set("facebook", server_client::TrelkValue(json),
             Guarded([json](CharacterService& s, const std::string& code, const std::string&, const auto&) {
               if (code != "ok") return;
               engine::Log::Info(std::string(kMagenta) + json);
               // The reward is tried only after the server has accepted the profile.
               s.GetLoginFBReward();
               s.GetAllUserAttrs(false);
             }));
}

void CharacterService::GetLoginFBReward() {
  auto& store = engine::SettingsStore::Current();
  const int done = store.GetInt(kFbRewardKey, 0);
  engine::Log::Info("GetLoginFBReward " + std::to_string(done));
  // Two syncs in flight must not claim it twice.
  if (done > 0 || _fbRewardPending) return;
  const auto& logic = TrelkApi::Logic();
  if (!logic) return;
  _fbRewardPending = true;
  logic->IncVar("fb_login", 0, 0, Guarded([](CharacterService& s, const std::string&, const std::string& code) {
    // Cleared before the result is looked at, so a failure does not block the next try.
    s._fbRewardPending = false;
    engine::Log::Info("fb_login success");
    // Marked only when granted, so a failed request is asked again later.
    if (code == "ok") {
      auto& settings = engine::SettingsStore::Current();
      settings.SetInt(kFbRewardKey, 1);
      settings.Save();
    }
    // Refreshes the attributes whether or not the reward was granted.
    s.GetAllUserAttrs(false);
  }));
}

// Can be called repeatedly: an existing connection is kept, so the handler is never attached
// twice.
void CharacterService::HookBindingCollision() {
  if (_bindingCollision.Connected() || !server_client::TrelkCommunicator::InstanceInitialized()) return;
  auto* communicator = server_client::TrelkCommunicator::Instance();
  if (!communicator) return;
  auto handler = Guarded([](CharacterService& s, const std::shared_ptr<server_client::BindProvider>& provider,
                            const std::string& userName) { s.OnAccountBindingCollision(provider, userName); });
  _bindingCollision = communicator->Auth().AccountBindingCollision.Connect(
      [handler](const std::shared_ptr<server_client::BindProvider>& provider, const std::string& userName) {
        handler(provider, userName);
      });
}

// Switches to the provider that caused the collision and arranges the rebinding, then tells the
// listeners. The connection is dropped last, after both are done.
void CharacterService::OnAccountBindingCollision(const std::shared_ptr<server_client::BindProvider>& provider,
                                                 const std::string& userName) {
  engine::Log::Info("<color=magenta>[CharacterService]: </color> OnAccountBindingCollision " +
                    (provider ? provider->ProviderId() : std::string()) + " - " + userName);
  server_client::TrelkAuthCommunicator::ClearAuthDataAndSetCurrentProvider(provider);
  server_client::TrelkAuthCommunicator::RebindAllProvidersAfterAuthorization();
  EventController::Invoke(EventMessage::OnBindCollision);
  if (server_client::TrelkCommunicator::InstanceInitialized())
    if (auto* communicator = server_client::TrelkCommunicator::Instance()) communicator->Disconnect();
}

// ---- server messages

void CharacterService::ProcessTrelkMessage(const std::string& messageType, const std::string& errorCode,
                                           const TrelkObjectPtr& data, int) {
  // A failure here must not hide the message from the listeners after us.
  try {
    // Null data is handled as an empty object, so the handler needs no null checks.
    HandleMessage(messageType, errorCode, data ? *data : TrelkObject());
  } catch (const std::exception& e) {
    Error("ProcessTrelkMessage " + messageType + " failed: " + e.what());
  } catch (...) {
    Error("ProcessTrelkMessage " + messageType + " failed");
  }
}

void CharacterService::HandleMessage(const std::string& messageType, const std::string& errorCode,
                                     const TrelkObject& data) {
  // Builds the attributes from the raw message and hands them to the same method as the request
  // callback. List entries that are not objects are skipped.
  if (messageType == "attr.getAll") {
    std::vector<server_api::UserAttribute> list;
    if (auto items = data["data"].AsList())
      for (const auto& item : *items)
        if (auto map = item.AsObject()) list.emplace_back(*map);
    auto attrs = std::make_shared<server_api::UserAttributes>();
    attrs->Update(list);
    OnGetAllAttributes(attrs);
  } else if (messageType == "vars.getAll") {
    OnGetAllVars();
  } else if (messageType == "user.level") {
    EventController::Invoke(EventMessage::OnLevelUp, UserLevelData::From(data));
  } else if (messageType == "user.pveKeys" || messageType == "user.pveKeysAds") {
    // A changed key count is not read from the message; the attributes are requested again
    // instead.
    if (errorCode == "ok") GetAllUserAttrs(false);
    else Error("MessageType" + messageType + ", ErrorCode - " + errorCode);
  } else if (messageType == "logic.exitReady") {
    GetLogic();
  } else if (messageType == "logic.exitNode") {
    Error("MessageType" + messageType + ", ErrorCode - " + errorCode);
  }
}

}  // namespace services
