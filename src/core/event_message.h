/*
 * Gives the bus events one shared spelling as compile-time text, so code that raises an event and
 * code that listens for it can name a constant instead of repeating a literal. Each constant is a
 * view over a string literal: nothing is allocated, nobody owns it, and it stays valid for the
 * whole run. The closing array gathers the same views for code that has to walk the full set.
 * There is no mutable state here, so no order of calls matters.
 */
#pragma once

#include <string_view>

namespace core {

// Names of the game's bus events; each constant is spelled as its text.
class EventMessage {
 public:
  // Static constexpr members are implicitly inline since C++17, so many source files can include
  // this header without a separate definition. A string_view compares by length and characters, so
  // a match is exact and letter case counts: "onApplicationPause" does not equal this one.
  static constexpr std::string_view OnApplicationPause = "OnApplicationPause";
  static constexpr std::string_view OnApplicationFocus = "OnApplicationFocus";
  static constexpr std::string_view OnPreLoadedScene = "OnPreLoadedScene";
  // The capital L in this text is part of the name, while OnSceneUnloaded below has a small one.
  // Text typed by hand after one pattern would not equal the other.
  static constexpr std::string_view OnPreUnLoadedScene = "OnPreUnLoadedScene";
  static constexpr std::string_view OnSceneLoaded = "OnSceneLoaded";
  static constexpr std::string_view OnSceneUnloaded = "OnSceneUnloaded";
  static constexpr std::string_view OnSoftRestart = "OnSoftRestart";
  static constexpr std::string_view OnTrelkConnected = "OnTrelkConnected";
  static constexpr std::string_view OnAuthorized = "OnAuthorized";
  static constexpr std::string_view OnDisconnect = "OnDisconnect";
  static constexpr std::string_view Reconnect = "Reconnect";
  // Disconnect and OnDisconnect are two separate texts. Swapping one constant for the other still
  // compiles, because both have the same type, so check which of the two the other side uses.
  static constexpr std::string_view Disconnect = "Disconnect";
  static constexpr std::string_view OnGameConnectionFailed = "OnGameConnectionFailed";
  static constexpr std::string_view OnServerResponse = "OnServerResponse";
  static constexpr std::string_view OnTablesLoaded = "OnTablesLoaded";
  static constexpr std::string_view OnUpdateUserInfo = "OnUpdateUserInfo";
  static constexpr std::string_view OnUpdateCarInfo = "OnUpdateCarInfo";
  static constexpr std::string_view OnUpdateChestInfo = "OnUpdateChestInfo";
  static constexpr std::string_view OnGetLogic = "OnGetLogic";
  static constexpr std::string_view OnDataHasLoaded = "OnDataHasLoaded";
  static constexpr std::string_view OnLevelUp = "OnLevelUp";
  // There is no On prefix here, though OnFbLoginFailed next to it has one. The prefix is not used
  // throughout, so take the constant rather than building a text by pattern.
  static constexpr std::string_view FbLoggedIn = "FbLoggedIn";
  static constexpr std::string_view OnFbLoginFailed = "OnFbLoginFailed";
  static constexpr std::string_view OnBindCollision = "OnBindCollision";
  static constexpr std::string_view RewardAdAvailabilityChange = "RewardAdAvailabilityChange";
  // MainSceneLoaded and OnMainSceneLoaded differ by the prefix alone, yet compare as different: 15
  // characters against 17.
  static constexpr std::string_view MainSceneLoaded = "MainSceneLoaded";
  static constexpr std::string_view OnMainSceneLoaded = "OnMainSceneLoaded";
  static constexpr std::string_view OnGarageOpened = "OnGarageOpened";
  static constexpr std::string_view OnGarageClosed = "OnGarageClosed";
  static constexpr std::string_view OnCarSelected = "OnCarSelected";
  static constexpr std::string_view OnCarColorChanged = "OnCarColorChanged";
  static constexpr std::string_view OnCarBuy = "OnCarBuy";
  static constexpr std::string_view OnCarUpgrade = "OnCarUpgrade";
  static constexpr std::string_view OnCarUpgradeBoost = "OnCarUpgradeBoost";
  static constexpr std::string_view OnInsertMaterialsClick = "OnInsertMaterialsClick";
  static constexpr std::string_view OnBoostMaterialsClick = "OnBoostMaterialsClick";
  static constexpr std::string_view NotEnoughSoft = "NotEnoughSoft";
  static constexpr std::string_view NotEnoughHard = "NotEnoughHard";
  static constexpr std::string_view OnOfferClicked = "OnOfferClicked";
  static constexpr std::string_view AdEnergy = "AdEnergy";
  static constexpr std::string_view OnPopupClosed = "OnPopupClosed";
  static constexpr std::string_view OnNextRewardClick = "OnNextRewardClick";
  static constexpr std::string_view LeaderboardReceived = "LeaderboardReceived";
  // This text ends with the whole of LeaderboardReceived, so a suffix or substring search for that
  // name would hit both. Compare complete strings.
  static constexpr std::string_view PreviousLeaderboardReceived = "PreviousLeaderboardReceived";
  static constexpr std::string_view OnLeaderboardPositionChange = "OnLeaderboardPositionChange";
  static constexpr std::string_view SaveChangedAvatar = "SaveChangedAvatar";
  static constexpr std::string_view StartMatchmakingClick = "StartMatchmakingClick";
  static constexpr std::string_view OnRaceMatchmakingAdded = "OnRaceMatchmakingAdded";
  // Shares its first 20 characters, "OnRaceMatchmakingAdd", with OnRaceMatchmakingAdded, so a
  // prefix test up to there cannot tell success from failure.
  static constexpr std::string_view OnRaceMatchmakingAddFailed = "OnRaceMatchmakingAddFailed";
  static constexpr std::string_view OnRaceReady = "OnRaceReady";
  static constexpr std::string_view OnGameFinish = "OnGameFinish";
  static constexpr std::string_view OnRaceExit = "OnRaceExit";
  static constexpr std::string_view LevelInit = "LevelInit";
  static constexpr std::string_view RaceSceneShowed = "RaceSceneShowed";
  static constexpr std::string_view GameStateChange = "GameStateChange";
  static constexpr std::string_view UserTap = "UserTap";
  static constexpr std::string_view CameraState = "CameraState";
  static constexpr std::string_view TimeStop = "TimeStop";
  static constexpr std::string_view HideObject = "HideObject";
  static constexpr std::string_view LocalFinish = "LocalFinish";
  static constexpr std::string_view PlayerIsFinished = "PlayerIsFinished";
  static constexpr std::string_view OnLocalClientBecomeMaster = "OnLocalClientBecomeMaster";
  static constexpr std::string_view RoomDead = "RoomDead";
  static constexpr std::string_view GameExit = "GameExit";
  // The constant and its text carry the same spelling, letter for letter. A change to the text has
  // to reach everything that holds this event as a plain string, since the compiler checks only
  // uses of the constant.
  static constexpr std::string_view InstaFninsh = "InstaFninsh";
  static constexpr std::string_view TutorialStarted = "TutorialStarted";
  static constexpr std::string_view OnTutorOnce = "OnTutorOnce";
  static constexpr std::string_view OnTutorLoop = "OnTutorLoop";
  static constexpr std::string_view OnTutorRelease = "OnTutorRelease";
  static constexpr std::string_view OnTutorTapOnce = "OnTutorTapOnce";
  // A new name has to be declared above kAll, because the initializer of an in-class static member
  // sees just the members declared before it. It must also be added to the array by hand, at the
  // same place in the order; forgetting that still compiles and leaves the name out of any walk
  // over kAll. The array bound comes from the initializer, so there is no count to adjust.
  static constexpr std::string_view OnConnected = "OnConnected";

  // Every name above, in declaration order.
  static constexpr std::string_view kAll[] = {
      OnApplicationPause,
      OnApplicationFocus,
      OnPreLoadedScene,
      OnPreUnLoadedScene,
      OnSceneLoaded,
      OnSceneUnloaded,
      OnSoftRestart,
      OnTrelkConnected,
      OnAuthorized,
      OnDisconnect,
      Reconnect,
      Disconnect,
      OnGameConnectionFailed,
      OnServerResponse,
      OnTablesLoaded,
      OnUpdateUserInfo,
      OnUpdateCarInfo,
      OnUpdateChestInfo,
      OnGetLogic,
      OnDataHasLoaded,
      OnLevelUp,
      FbLoggedIn,
      OnFbLoginFailed,
      OnBindCollision,
      RewardAdAvailabilityChange,
      MainSceneLoaded,
      OnMainSceneLoaded,
      OnGarageOpened,
      OnGarageClosed,
      OnCarSelected,
      OnCarColorChanged,
      OnCarBuy,
      OnCarUpgrade,
      OnCarUpgradeBoost,
      OnInsertMaterialsClick,
      OnBoostMaterialsClick,
      NotEnoughSoft,
      NotEnoughHard,
      OnOfferClicked,
      AdEnergy,
      OnPopupClosed,
      OnNextRewardClick,
      LeaderboardReceived,
      PreviousLeaderboardReceived,
      OnLeaderboardPositionChange,
      SaveChangedAvatar,
      StartMatchmakingClick,
      OnRaceMatchmakingAdded,
      OnRaceMatchmakingAddFailed,
      OnRaceReady,
      OnGameFinish,
      OnRaceExit,
      LevelInit,
      RaceSceneShowed,
      GameStateChange,
      UserTap,
      CameraState,
      TimeStop,
      HideObject,
      LocalFinish,
      PlayerIsFinished,
      OnLocalClientBecomeMaster,
      RoomDead,
      GameExit,
      InstaFninsh,
      TutorialStarted,
      OnTutorOnce,
      OnTutorLoop,
      OnTutorRelease,
      OnTutorTapOnce,
      OnConnected,
  };
};

}  // namespace core
