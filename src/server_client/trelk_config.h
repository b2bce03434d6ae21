#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server_client/trelk_object.h"

namespace server_client {

// The client library's configuration: client key, game-server addresses with
// a rotating index, table base addresses with their own index, application
// information. Filled once at start-up from the server configuration (a
// settings value, never a constant of the library). Main thread writes before
// the first connection; the connect path and the table loader read after.
class TrelkConfig {
 public:
  static inline std::string ClientKey;
  static inline std::string AppInfo;
  static inline std::vector<std::string> ServerUrls;
  static inline std::vector<std::string> TablesUrls;

  static const std::string& PersistentDataPath() { return sPersistentDataPath; }
  static const std::string& StreamingAssetsPath() { return sStreamingAssetsPath; }

  // Applies a configuration map. Raises TrelkTypeCastError for an item of
  // "server_urls" or "tables_path" that is not text (the lists then stay
  // partly filled, as far as they got).
  static void Init(const TrelkObject& data);
  static void Init(const TrelkObjectPtr& data);
  // Strict JSON; a parse error leaves everything unchanged.
  static void InitFromJSON(std::string_view json_string);
  static void InitAppInfo();

  // nullopt when there is no address.
  static std::optional<std::string> GetServerUrl();
  static void NextServerUrl();
  static std::optional<std::string> GetTablesPath(bool next);
  static std::int32_t GetValidIndex(const std::vector<std::string>* list, std::int32_t index, bool next);

  // Back to the process-start state (tests).
  static void Reset();

 private:
  static inline std::string sPersistentDataPath;
  static inline std::string sStreamingAssetsPath;
  // Moved by the socket threads after a failed connection, read on the main thread.
  static inline std::atomic<std::int32_t> mServerUrlIndex{0};
  static inline std::atomic<std::int32_t> mTablesUrlIndex{0};
};

}  // namespace server_client
