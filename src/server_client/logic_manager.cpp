/*
 * Keeps a local copy of logic nodes in step with the server. Messages enter through
 * OnTrelkMessageReceived; a "logic.get" answer is merged by OnLogicGet, while the other two types
 * handled lead to a forced RequestLogicGet, whose answer returns by the same path. A
 * self-rescheduling tick lowers each positive timeleft and asks again when one runs out. Init must
 * bind a table first, as requests and answers are dropped without one. Delayed callbacks hold a
 * weak pointer to a token member, so resetting that member turns a queued callback into a no-op.
 */
#include "server_client/logic_manager.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/engine/dispatcher.h"
#include "platform/engine/time.h"
#include "server_client/debug_logger.h"
#include "server_client/trelk_communicator.h"
#include "server_client/trelk_communicator_request.h"

namespace server_client {

namespace {

void LogHandlerError(std::exception_ptr error) {
  DebugLogger::LogError("[LogicManager] A handler failed: " + ErrorMessage(error));
}

}  // namespace

LogicManager::~LogicManager() { Dispose(); }

double LogicManager::Now() { return platform::engine::Time::RealtimeSinceStartupAsDouble(); }

void LogicManager::Init(std::shared_ptr<const LogicTable> logic_table) {
  mLogicTable = std::move(logic_table);
  // Leaves the earlier communicator first, so a second Init never has messages handled twice.
  // Nodes and a running timer from before are kept.
  Unsubscribe();
  TrelkCommunicator* communicator = TrelkCommunicator::Instance();
  if (!communicator) return;
  mTrelkCommunicator = communicator;
  mMessage = communicator->MessageReceived.Connect(
      [this](const std::string& type, const std::string& code, const TrelkObjectPtr& data, std::int32_t id) {
        OnTrelkMessageReceived(type, code, data, id);
      });
  mPreDestroy = communicator->PreDestroy.Connect([this] { Dispose(); });
}

void LogicManager::Unsubscribe() {
  mMessage.Disconnect();
  mPreDestroy.Disconnect();
  mTrelkCommunicator = nullptr;
}

// The order of a later Init is free: everything a new start depends on is reset here, while the
// cached request parameters stay for reuse.
void LogicManager::Dispose() {
  StopSecondsTimer();
  Unsubscribe();
  mLogicTable.reset();
  mNodes.reset();
  mTaggedNodes.clear();
  mUpdateRequestedTime.reset();
  mExpiredRefreshTime.reset();
  mPendingRefresh.reset();
}

void LogicManager::OnTrelkMessageReceived(const std::string& message_type, const std::string& error_code,
                                          const TrelkObjectPtr& data, std::int32_t /*request_id*/) {
  if (message_type == "logic.get") {
    OnLogicGet(error_code, data);
  } else if (message_type == "logic.exitNode") {
    OnLogicExitNode(data);
  } else if (message_type == "logic.incVar") {
    RequestLogicGet(true);
  }
}

void LogicManager::RequestLogicGet(bool force) {
  if (!mLogicTable) return;
  const double now = Now();
  // With a 30 second window and an unanswered request made at 100, an unforced call at 120 is
  // dropped and one at 130 goes through.
  if (!force && mUpdateRequestedTime && now - *mUpdateRequestedTime < UpdateMinTimeout) return;
  mUpdateRequestedTime = now;
  if (!mLogicGetRequestParameters)
    mLogicGetRequestParameters = std::make_shared<TrelkObject>(TrelkObject{{"noDump", false}});
  TrelkCommunicator* communicator = mTrelkCommunicator.Get();
  if (!communicator) communicator = TrelkCommunicator::Instance();
  if (!communicator) return;
  // Before login a request goes out only if the communicator lets requests wait for it.
  if (!communicator->LoggedIn() && !communicator->AllowRequestsToWaitForLogin) return;
  if (auto request = communicator->CreateRequest("logic.get", mLogicGetRequestParameters)) request->Request(nullptr);
}

void LogicManager::OnLogicGet(const std::string& error_code, const TrelkObjectPtr& data) {
  // Cleared before the checks below, so a failed answer also ends the wait and lets the next
  // unforced request through.
  mUpdateRequestedTime.reset();
  if (!data || !mLogicTable || error_code != "ok") return;

  // Everything is read before anything changes, so a bad entry leaves the
  // mirror as it was.
  std::vector<std::shared_ptr<TrelkLogicNode>> received;
  if (TrelkListPtr list = (*data)["logic"].AsList()) {
    for (const TrelkValue& element : *list) {
      TrelkObjectPtr entry = element.AsObject();
      // Thrown while only the local list has been filled. An entry that is a map but has no "node"
      // map is skipped instead.
      if (!entry) throw std::runtime_error("[LogicManager] a \"logic\" entry is not a map");
      if (TrelkObjectPtr node = (*entry)["node"].AsObject())
        received.push_back(std::make_shared<TrelkLogicNode>(*node, *mLogicTable));
    }
  }

  if (!mNodes) {
    mNodes = std::make_unique<NodesMap>();
    mTaggedNodes.clear();
    for (const auto& node : received) {
      // When an id repeats in the first answer, the first node wins and the later one must not be
      // tagged, as it is not in the map.
      if (mNodes->emplace(node->id, node).second) AddTaggedNode(node);
    }
    LogicUpdated.Raise(&LogHandlerError, *mNodes);
    StartSecondsTimer();
    return;
  }

  // Tags are rebuilt from each answer, so those of dropped nodes disappear.
  mTaggedNodes.clear();
  bool expired = false;
  std::set<std::int32_t> carried;
  for (const auto& node : received) {
    // Recorded before the id check, so an entry already stored under an id below 1 survives the
    // erase below even though it is not updated.
    carried.insert(node->id);
    if (node->id < 1) continue;
    expired |= node->timeleft == 0;
    auto it = mNodes->find(node->id);
    if (it != mNodes->end()) {
      // The stored object is updated in place, so pointers handed out by GetNodeById still refer
      // to the mirrored node. The tag must point to that object too, not to the received one.
      it->second->CopyVars(*node);
      AddTaggedNode(it->second);
    } else {
      mNodes->emplace(node->id, node);
      AddTaggedNode(node);
    }
  }
  // Nodes the answer did not carry are removed; an answer without a "logic" list therefore empties
  // the map.
  std::erase_if(*mNodes, [&carried](const auto& entry) { return !carried.contains(entry.first); });

  if (expired) {
    const double now = Now();
    // With a last refresh at 100 and a 30 second window, an expired node reported at 110 schedules
    // a request for 130, while one reported at 135 asks at once and returns without raising
    // LogicUpdated.
    if (!mExpiredRefreshTime || now - *mExpiredRefreshTime >= UpdateMinTimeout) {
      mExpiredRefreshTime = now;
      // Cancels a queued refresh, which would otherwise repeat the request made here.
      mPendingRefresh.reset();
      RequestLogicGet(true);
      return;
    }
    // Asked too recently: ask at the end of the window instead of never.
    ScheduleExpiredRefresh(*mExpiredRefreshTime + UpdateMinTimeout);
  }
  LogicUpdated.Raise(&LogHandlerError, *mNodes);
  StartSecondsTimer();
}

void LogicManager::OnLogicExitNode(const TrelkObjectPtr& data) {
  if (ExitNode.HasHandlers()) {
    std::shared_ptr<TrelkLogicNode> node;
    TrelkListPtr results;
    if (data) {
      // Looked up before the refresh below, whose answer may remove the node. A missing id reads
      // as 0.
      node = GetNodeById(data->SafeGetValue<std::int32_t>("id", 0));
      results = (*data)["results"].AsList();
    }
    ExitNode.Raise(&LogHandlerError, node, results);
  }
  RequestLogicGet(true);
}

std::shared_ptr<TrelkLogicNode> LogicManager::GetNodeById(std::int32_t id) const {
  if (!mNodes) return nullptr;
  auto it = mNodes->find(id);
  return it == mNodes->end() ? nullptr : it->second;
}

void LogicManager::AddTaggedNode(const std::shared_ptr<TrelkLogicNode>& node) {
  if (!node->tree) return;
  for (const std::string& tag : node->tree->tags)
    if (!tag.empty()) mTaggedNodes[tag] = node;
}

void LogicManager::StartSecondsTimer() {
  if (mSecondsTimer) return;
  // A fresh token for each start keeps ticks left over from a stopped timer expired.
  mSecondsTimer = std::make_shared<int>(0);
  mTimerStart = Now();
  mTicks = 0;
  ScheduleTick(mTimerStart);
}

void LogicManager::StopSecondsTimer() { mSecondsTimer.reset(); }

void LogicManager::ScheduleExpiredRefresh(double due) {
  if (mPendingRefresh) return;
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  mPendingRefresh = std::make_shared<int>(0);
  std::weak_ptr<int> alive = mPendingRefresh;
  dispatcher->PostDelayed(std::max(0.0, due - Now()), [this, alive] {
    // Must come before any use of the captured object: the destructor resets the token, so a
    // callback that outlives the manager stops here.
    if (alive.expired()) return;
    mPendingRefresh.reset();
    mExpiredRefreshTime = Now();
    RequestLogicGet(true);
  });
}

void LogicManager::ScheduleTick(double due) {
  auto dispatcher = platform::engine::MainThreadDispatcher::Main();
  if (!dispatcher) return;
  std::weak_ptr<int> alive = mSecondsTimer;
  auto tick = [this, alive] {
    if (alive.expired()) return;
    OnSecondsTimer();
  };
  // A hair early, so that rounding never pushes a tick into the next frame.
  const double delay = due - Now() - 1e-6;
  // Overdue ticks are posted one after another until caught up. If the timer started at 100 and a
  // frame ends at 103.5, the ticks for 102 and 103 follow at once and the one for 104 waits about
  // half a second.
  if (delay <= 0.0) {
    dispatcher->Post(std::move(tick));
  } else {
    dispatcher->PostDelayed(delay, std::move(tick));
  }
}

void LogicManager::OnSecondsTimer() {
  // Ticks keep to whole seconds from the start, however long frames are.
  ++mTicks;
  ScheduleTick(mTimerStart + static_cast<double>(mTicks));
  if (!mNodes) return;
  bool reached = false;
  for (auto& [id, node] : *mNodes) {
    if (node->timeleft > 0) {
      --node->timeleft;
      // Set only on the step from 1 to 0, so a node resting at 0 does not ask every second, and
      // several nodes ending together cost one request.
      if (node->timeleft <= 0) reached = true;
    }
  }
  if (reached) RequestLogicGet(true);
}

}  // namespace server_client
