/*
 * Builds and tears down the static set of API modules, the design tables and the logic manager,
 * and ties their life to the communicator. Initialize creates the objects first and subscribes
 * last, so that a connection already up can load the tables at once; otherwise the load waits for
 * ConnectionSucceeded. When the logic table loads, a handler binds it to the logic manager.
 * Dispose lets all of this go and also runs from the communicator's PreDestroy.
 */
#include "server_api/trelk_api.h"

#include <cstdint>

#include "platform/engine/object.h"
#include "server_api/trelk_tables.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_table.h"

namespace server_api {

using server_client::TrelkCommunicator;

namespace {

// The communicator the facade subscribed to, and its tokens.
platform::engine::WeakRef<TrelkCommunicator> gCommunicator;
std::uint64_t gConnectedToken = 0;
std::uint64_t gPreDestroyToken = 0;

}  // namespace

void TrelkApi::Initialize() {
  if (mInitialized) return;
  mInitialized = true;

  mAction = std::make_shared<TrelkApiModuleAction>();
  mBadge = std::make_shared<TrelkApiModuleBadge>();
  mLogic = std::make_shared<TrelkApiModuleLogic>();
  mMatchmaking = std::make_shared<TrelkApiModuleMatchmaking>();
  mUserAttr = std::make_shared<TrelkApiModuleUserAttr>();
  mVars = std::make_shared<TrelkApiModuleVars>();
  mRoom = std::make_shared<TrelkApiModuleRoom>();
  mLeaderboard = std::make_shared<TrelkApiModuleLeaderboard>();
  mChat = std::make_shared<TrelkApiModuleChat>();
  mClan = std::make_shared<TrelkApiModuleClan>();

  server_client::TrelkTableBase::Initialize();
  mTables = std::make_shared<TrelkTables>();
  mLogicManager = std::make_shared<server_client::LogicManager>();
  mTables->SetLogicLoadedHandler([](TrelkTables::LogicTable& logic) {
    // The mirror keeps the table set alive while it reads the table.
    if (mLogicManager && mTables)
      mLogicManager->Init(std::shared_ptr<const TrelkTables::LogicTable>(mTables, &logic));
  });

  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  gCommunicator = communicator;
  if (!communicator) return;
  if (communicator->Connected()) {
    OnConnectionSucceeded();
  } else {
    // The token lets Dispose remove this handler; without that, rounds of Initialize and Dispose
    // would pile handlers up.
    gConnectedToken = communicator->ConnectionSucceeded.Add([] { OnConnectionSucceeded(); });
  }
  gPreDestroyToken = communicator->PreDestroy.Add([] { Dispose(); });
}

void TrelkApi::OnConnectionSucceeded() {
  // The Loaded test keeps a reconnect from loading the tables a second time.
  if (mTables && !mTables->Loaded()) mTables->Load();
}

void TrelkApi::Dispose() {
  mInitialized = false;
  // This runs inside PreDestroy's own raise too, where it removes the handler being called. The
  // weak reference skips the step when the communicator is already gone.
  if (TrelkCommunicator* communicator = gCommunicator.Get()) {
    communicator->ConnectionSucceeded.Remove(gConnectedToken);
    communicator->PreDestroy.Remove(gPreDestroyToken);
  }
  gCommunicator = nullptr;
  gConnectedToken = 0;
  gPreDestroyToken = 0;

  mAction.reset();
  mBadge.reset();
  mLogic.reset();
  mMatchmaking.reset();
  mUserAttr.reset();
  mVars.reset();
  mRoom.reset();
  mLeaderboard.reset();
  mChat.reset();
  mClan.reset();
  if (mLogicManager) mLogicManager->Dispose();
  mLogicManager.reset();
  mTables.reset();
}

// False also when there is no table set, so it doesn't mean failure; TablesFailed answers that.
bool TrelkApi::TablesLoaded() { return mTables && mTables->Loaded(); }

bool TrelkApi::TablesFailed() { return mTables && mTables->LoadingFailed(); }

}  // namespace server_api
