#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/object.h"
#include "server_client/trelk_event.h"
#include "server_client/trelk_logic_node.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_table.h"
#include "server_client/trelk_table_logic_item.h"

namespace server_client {

class TrelkCommunicator;

// Mirrors the player's current node in each of the server's logic trees.
// Every "logic.get" answer, whoever asked, is merged into Nodes; timed nodes
// count down once a second on the main thread, and the mirror asks again
// when a timer runs out, when the server reports that a node was left
// ("logic.exitNode") or that a variable changed ("logic.incVar").
// Unforced requests are at most one per UpdateMinTimeout while unanswered.
// An answer that reports a node already out of time asks again at most once
// per UpdateMinTimeout, so a server that keeps reporting 0 is not flooded.
// Main thread only.
class LogicManager {
 public:
  using LogicTable = TrelkTable<TrelkTableLogicItem>;
  using NodesMap = std::map<std::int32_t, std::shared_ptr<TrelkLogicNode>>;

  // Seconds between two unforced requests (and between two refreshes for
  // expired nodes).
  static inline float UpdateMinTimeout = 30.0f;

  TrelkEvent<const NodesMap&> LogicUpdated;
  // The node left (none when it is not mirrored) and the results as sent.
  TrelkEvent<const std::shared_ptr<TrelkLogicNode>&, const TrelkListPtr&> ExitNode;

  LogicManager() = default;
  ~LogicManager();
  LogicManager(const LogicManager&) = delete;
  LogicManager& operator=(const LogicManager&) = delete;

  // Binds the Logic table (kept alive while bound) and listens to the
  // running communicator, leaving one it listened to before.
  void Init(std::shared_ptr<const LogicTable> logic_table);
  void RequestLogicGet(bool force);
  std::shared_ptr<TrelkLogicNode> GetNodeById(std::int32_t id) const;
  // nullptr before the first answer and after Dispose.
  const NodesMap* Nodes() const { return mNodes.get(); }
  // For each tag of a node's tree, the node.
  const std::map<std::string, std::shared_ptr<TrelkLogicNode>>& TaggedNodes() const { return mTaggedNodes; }
  bool TimerRunning() const { return static_cast<bool>(mSecondsTimer); }
  // Stops the timer, stops listening, drops the table and the nodes.
  void Dispose();

  void OnTrelkMessageReceived(const std::string& message_type, const std::string& error_code,
                              const TrelkObjectPtr& data, std::int32_t request_id);

 private:
  void OnLogicGet(const std::string& error_code, const TrelkObjectPtr& data);
  void OnLogicExitNode(const TrelkObjectPtr& data);
  void AddTaggedNode(const std::shared_ptr<TrelkLogicNode>& node);
  void StartSecondsTimer();
  void StopSecondsTimer();
  void ScheduleTick(double due);
  void ScheduleExpiredRefresh(double due);
  void OnSecondsTimer();
  void Unsubscribe();
  static double Now();

  std::unique_ptr<NodesMap> mNodes;
  std::map<std::string, std::shared_ptr<TrelkLogicNode>> mTaggedNodes;
  std::shared_ptr<const LogicTable> mLogicTable;
  platform::engine::WeakRef<TrelkCommunicator> mTrelkCommunicator;
  platform::engine::ScopedConnection mMessage;
  platform::engine::ScopedConnection mPreDestroy;
  // Engine real time of the unanswered request; none when answered.
  std::optional<double> mUpdateRequestedTime;
  std::optional<double> mExpiredRefreshTime;
  TrelkObjectPtr mLogicGetRequestParameters;
  // Alive while the timer runs; its ticks hold it weakly.
  std::shared_ptr<int> mSecondsTimer;
  // Set while a forced "logic.get" waits for the end of the throttle window.
  std::shared_ptr<int> mPendingRefresh;
  double mTimerStart = 0.0;
  std::int64_t mTicks = 0;
};

}  // namespace server_client
