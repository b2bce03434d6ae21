#pragma once

#include <memory>

#include "server_api/trelk_api_module_action.h"
#include "server_api/trelk_api_module_badge.h"
#include "server_api/trelk_api_module_chat.h"
#include "server_api/trelk_api_module_clan.h"
#include "server_api/trelk_api_module_leaderboard.h"
#include "server_api/trelk_api_module_logic.h"
#include "server_api/trelk_api_module_matchmaking.h"
#include "server_api/trelk_api_module_room.h"
#include "server_api/trelk_api_module_user_attr.h"
#include "server_api/trelk_api_module_vars.h"
#include "server_client/logic_manager.h"

namespace server_api {

class TrelkTables;

// The typed API over the game server: one module per server service and the
// design tables, all created by Initialize and released by Dispose (which
// also runs when the communicator is destroyed). Before Initialize and after
// Dispose every member is empty, so callers test before use. Main thread.
class TrelkApi {
 public:
  TrelkApi() = delete;

  // Once per initialisation; a second call does nothing. Needs the
  // communicator (it is created on first use): the tables start loading on
  // the next connection, or at once when it is already connected.
  static void Initialize();
  static void Dispose();
  static bool Initialized() { return mInitialized; }

  static const std::shared_ptr<TrelkTables>& Tables() { return mTables; }
  // Whether the design tables are there and loaded, or their load failed.
  static bool TablesLoaded();
  static bool TablesFailed();
  static const std::shared_ptr<TrelkApiModuleAction>& Action() { return mAction; }
  static const std::shared_ptr<TrelkApiModuleBadge>& Badge() { return mBadge; }
  static const std::shared_ptr<TrelkApiModuleLogic>& Logic() { return mLogic; }
  static const std::shared_ptr<TrelkApiModuleMatchmaking>& Matchmaking() { return mMatchmaking; }
  static const std::shared_ptr<TrelkApiModuleUserAttr>& UserAttr() { return mUserAttr; }
  static const std::shared_ptr<TrelkApiModuleVars>& Vars() { return mVars; }
  static const std::shared_ptr<TrelkApiModuleRoom>& Room() { return mRoom; }
  static const std::shared_ptr<TrelkApiModuleLeaderboard>& Leaderboard() { return mLeaderboard; }
  static const std::shared_ptr<TrelkApiModuleChat>& Chat() { return mChat; }
  static const std::shared_ptr<TrelkApiModuleClan>& Clan() { return mClan; }
  // The logic-tree mirror, bound to the Logic table each time it loads.
  static const std::shared_ptr<server_client::LogicManager>& LogicManager() { return mLogicManager; }

 private:
  static void OnConnectionSucceeded();

  static inline bool mInitialized = false;
  static inline std::shared_ptr<TrelkTables> mTables;
  static inline std::shared_ptr<TrelkApiModuleAction> mAction;
  static inline std::shared_ptr<TrelkApiModuleBadge> mBadge;
  static inline std::shared_ptr<TrelkApiModuleLogic> mLogic;
  static inline std::shared_ptr<TrelkApiModuleMatchmaking> mMatchmaking;
  static inline std::shared_ptr<TrelkApiModuleUserAttr> mUserAttr;
  static inline std::shared_ptr<TrelkApiModuleVars> mVars;
  static inline std::shared_ptr<TrelkApiModuleRoom> mRoom;
  static inline std::shared_ptr<TrelkApiModuleLeaderboard> mLeaderboard;
  static inline std::shared_ptr<TrelkApiModuleChat> mChat;
  static inline std::shared_ptr<TrelkApiModuleClan> mClan;
  static inline std::shared_ptr<server_client::LogicManager> mLogicManager;
};

}  // namespace server_api
