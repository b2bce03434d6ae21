#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/engine_event.h"
#include "server_client/trelk_object.h"
#include "server_client/trelk_table_cancellation.h"
#include "server_client/trelk_table_logic_items_wrapper.h"
#include "server_client/trelk_table_task.h"

namespace server_client {

enum class LoadingLocation { Network = 0, Cache = 1, BuiltIn = 2 };

// One finished GET as the table loader sees it.
struct TrelkTableHttpResponse {
  bool completed = false;  // false: the request failed before any status (see `error`)
  long status = 0;
  std::vector<std::uint8_t> body;
  std::string error;
};

// Starts a GET of `url`; `done` is called once, on any thread, unless the
// returned canceller ran first. The canceller is safe to call at any time,
// also after `done`.
using TrelkTableHttpGet = std::function<std::function<void()>(
    const std::string& url, double timeoutSeconds, std::function<void(TrelkTableHttpResponse)> done)>;

// Time constants of the loader, in seconds of the engine clock (the version
// race and the retry delays), so tests can shorten them or step them.
struct TrelkTableTimings {
  double versionAttemptSeconds = 10.0;
  double retryDelaySeconds = 0.1;
  // Time-out of one table download; the web client's own default.
  double downloadTimeoutSeconds = 100.0;
};

// Process-wide part of the design-table loader and the per-table flags. A
// table is loaded by name from the versioned gzip JSON file: the cached copy
// of the version, else the built-in copy, else a download that is then cached.
// Loads run as TrelkTableTask coroutines on the engine's main thread.
struct TrelkTableLoadSteps;

class TrelkTableBase {
 public:
  // Version texts name files, so only such tokens are taken.
  static constexpr std::size_t kMaxVersionLength = 64;
  static constexpr int kMaxParallelLoads = 4;

  virtual ~TrelkTableBase();
  TrelkTableBase(const TrelkTableBase&) = delete;
  TrelkTableBase& operator=(const TrelkTableBase&) = delete;

  // Prepares reading of the built-in copies shipped with the application.
  static void Initialize();
  // Cancels every running load and forgets the version, so the next load
  // fetches it again.
  static void ResetVersion();

  // The table-set version of this load cycle; empty until known.
  static const std::string& Version();
  // Milliseconds the last version fetch took.
  static std::int64_t VersionFetchingTime();
  // Letters, digits, '.', '-', '_'; 1 to kMaxVersionLength characters.
  static bool IsVersionToken(std::string_view text);

  bool Loaded() const { return state_->loaded; }
  bool LoadingFailed() const { return state_->loadingFailed; }
  LoadingLocation LoadedFrom() const { return state_->loadedFrom; }
  // Raised with `Loaded` when a load ends with or without the table (not
  // after a cancellation).
  platform::engine::EngineEvent<bool>& LoadingFinished() { return state_->loadingFinished; }

  // Where the loader gets its addresses, folders and transport. The defaults
  // are TrelkConfig (table addresses, persistent folder) and the platform
  // HTTP client; an empty function restores the default.
  using TablesPathSource = std::function<std::optional<std::string>(bool next)>;
  using FolderSource = std::function<std::filesystem::path()>;
  static void SetTablesPathSource(TablesPathSource source);
  static void SetPersistentFolderSource(FolderSource source);
  static void SetHttpGet(TrelkTableHttpGet get);
  static TrelkTableTimings& Timings();

 protected:
  struct State {
    virtual ~State() = default;
    virtual void ResetItems() = 0;
    bool loaded = false;
    bool loadingFailed = false;
    LoadingLocation loadedFrom = LoadingLocation::Network;
    TrelkTableCancellationPtr loadingCancellation;
    platform::engine::EngineEvent<bool> loadingFinished;
  };
  // Turns a table file's text into rows of the state; raises on a bad file.
  using ParseFn = std::function<void(std::string_view text)>;

  explicit TrelkTableBase(std::shared_ptr<State> state) : state_(std::move(state)) {}

  static TrelkTableTask RunLoad(std::shared_ptr<State> state, std::string table_name, ParseFn parse);
  static std::mutex& ParseJSONLocker();
  static void LogLine(std::string_view text);

  std::shared_ptr<State> state_;

 private:
  friend struct TrelkTableLoadSteps;
};

// One design table: rows keyed by integer `id`.
template <class ItemType>
class TrelkTable final : public TrelkTableBase {
 public:
  using ItemsMap = std::map<std::int32_t, std::shared_ptr<const ItemType>>;

  TrelkTable() : TrelkTableBase(std::make_shared<TypedState>()) {}

  // Empty until loaded; replaced (not changed) by every load.
  const ItemsMap& Items() const { return Typed().items; }
  // The row with this id, or nullptr when the table has none.
  std::shared_ptr<const ItemType> Get(std::int32_t id) const {
    const auto& items = Typed().items;
    const auto it = items.find(id);
    return it == items.end() ? nullptr : it->second;
  }

  // Loads the table named `table_name`, whose file maps onto WrapperType.
  // Cancels this table's previous load. The task ends when the load ends,
  // loaded or not.
  template <class WrapperType>
  TrelkTableTask Load(std::string table_name) {
    std::shared_ptr<TypedState> typed = std::static_pointer_cast<TypedState>(state_);
    ParseFn parse = [typed](std::string_view text) {
      std::unique_ptr<WrapperType> wrapper;
      if constexpr (std::is_same_v<WrapperType, TrelkTableLogicItemsWrapper>) {
        LogLine("[TrelkTable] TrelkTableLogicItemsWrapper");
        TrelkObjectPtr data;
        {
          std::lock_guard<std::mutex> lock(ParseJSONLocker());
          data = TrelkObject::FromJSONString(text);
        }
        wrapper = TrelkTableLogicItemsWrapper::FromTableData(data);
        if (!wrapper) LogLine("[TrelkTable] parsed_data is null");
      } else {
        std::lock_guard<std::mutex> lock(ParseJSONLocker());
        wrapper = WrapperType::FromJSON(text);
      }
      // A file without its rows is a failed read, so a good download replaces it.
      if (!wrapper || !wrapper->GetList()) throw std::runtime_error("the table file has no \"list\" array");
      for (auto& row : *wrapper->GetList()) {
        const std::int32_t id = row.id;
        typed->items[id] = std::make_shared<const ItemType>(std::move(row));
      }
    };
    return RunLoad(state_, std::move(table_name), std::move(parse));
  }

 private:
  struct TypedState final : State {
    void ResetItems() override { items = ItemsMap(); }
    ItemsMap items;
  };
  const TypedState& Typed() const { return static_cast<const TypedState&>(*state_); }
};

}  // namespace server_client
