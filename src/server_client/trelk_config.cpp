/*
 * Fills the static settings from a configuration map and hands out server and table addresses by
 * index. Init replaces both address lists, rewinds their indexes and rebuilds AppInfo.
 * GetServerUrl and GetTablesPath read at the stored index after GetValidIndex has adjusted it,
 * while NextServerUrl and GetTablesPath(true) step to the next address and wrap at the end.
 */
#include "server_client/trelk_config.h"

#include "platform/engine/application.h"
#include "platform/engine/engine.h"

namespace server_client {

namespace {

std::string Trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  std::size_t b = s.find_first_not_of(ws);
  // Blank text ends here, so the second search below is sure to find a character.
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// The result refers to text inside the item and is valid only as long as the item is.
const std::string& TextItem(const TrelkValue& item, std::string_view key) {
  const std::string* text = item.AsString();
  if (!text) throw TrelkTypeCastError("TrelkConfig: an item of \"" + std::string(key) + "\" is not text");
  return *text;
}

}  // namespace

void TrelkConfig::Init(const TrelkObjectPtr& data) {
  if (data) {
    Init(*data);
  } else {
    Init(TrelkObject{});
  }
}

void TrelkConfig::Init(const TrelkObject& data) {
  ClientKey = data.SafeGetValue<std::string>("client_key", "");

  ServerUrls.clear();
  if (TrelkListPtr urls = data["server_urls"].AsList()) {
    for (const TrelkValue& item : *urls) {
      if (item.IsNull()) continue;
      const std::string& url = TextItem(item, "server_urls");
      if (!url.empty()) ServerUrls.push_back(url);
    }
  }
  // The single address counts only when the list gave nothing usable; a list of nulls and empty
  // texts also falls back to it.
  if (ServerUrls.empty()) {
    std::string single = data.SafeGetValue<std::string>("service_websocket", "");
    if (!single.empty()) ServerUrls.push_back(single);
  }

  TablesUrls.clear();
  if (TrelkListPtr paths = data["tables_path"].AsList()) {
    for (const TrelkValue& item : *paths) {
      std::string path = Trim(TextItem(item, "tables_path"));
      // Every table address ends in a slash: "a/b" becomes "a/b/", and "a/b/" stays as it is.
      if (path.empty() || path.back() != '/') path += '/';
      TablesUrls.push_back(path);
    }
  }

  mServerUrlIndex = 0;
  // One before the first entry, so that the first GetTablesPath(true) gives entry 0 and not entry
  // 1.
  mTablesUrlIndex = -1;
  // Without a running engine both paths keep their former values.
  if (platform::engine::Engine::Current()) {
    sPersistentDataPath = platform::engine::Application::PersistentDataPath().string();
    sStreamingAssetsPath = platform::engine::Application::StreamingAssetsPath().string();
  }
  InitAppInfo();
}

// JSON null parses to a null pointer, which Init treats as an empty map.
void TrelkConfig::InitFromJSON(std::string_view json_string) { Init(TrelkObject::FromJSONString(json_string, true)); }

void TrelkConfig::InitAppInfo() {
  TrelkObject info;
  const bool engine = platform::engine::Engine::Current() != nullptr;
  info.Set("identifier", engine ? platform::engine::Application::Identifier() : std::string());
  info.Set("version", engine ? platform::engine::Application::Version() : std::string());
  info.Set("platform", engine ? platform::engine::Application::PlatformName() : std::string());
  AppInfo = info.ToJSONString();
}

std::int32_t TrelkConfig::GetValidIndex(const std::vector<std::string>* list, std::int32_t index, bool next) {
  if (!list || list->empty()) return -1;
  // The size is cast to signed so that -1 compares as less than it. With three entries, 1 goes to
  // 2, 2 wraps to 0 and -1 goes to 0.
  if (next) index = index >= static_cast<std::int32_t>(list->size()) - 1 ? 0 : index + 1;
  return index < 0 ? 0 : index;
}

std::optional<std::string> TrelkConfig::GetServerUrl() {
  mServerUrlIndex = GetValidIndex(&ServerUrls, mServerUrlIndex, false);
  // The stored -1 does no lasting harm: once the list has entries, GetValidIndex turns it into 0.
  if (mServerUrlIndex < 0) return std::nullopt;
  return ServerUrls[static_cast<std::size_t>(mServerUrlIndex)];
}

void TrelkConfig::NextServerUrl() { mServerUrlIndex = GetValidIndex(&ServerUrls, mServerUrlIndex, true); }

std::optional<std::string> TrelkConfig::GetTablesPath(bool next) {
  mTablesUrlIndex = GetValidIndex(&TablesUrls, mTablesUrlIndex, next);
  if (mTablesUrlIndex < 0) return std::nullopt;
  return TablesUrls[static_cast<std::size_t>(mTablesUrlIndex)];
}

void TrelkConfig::Reset() {
  ClientKey.clear();
  AppInfo.clear();
  ServerUrls.clear();
  TablesUrls.clear();
  sPersistentDataPath.clear();
  sStreamingAssetsPath.clear();
  mServerUrlIndex = 0;
  mTablesUrlIndex = 0;
}

}  // namespace server_client
