/*
 * Turns the race-finished push into a reward record by way of JSON text, reading each field by key
 * and keeping the default where a value is absent or of another kind.
 */
#include "core/game_finish_data.h"

#include <nlohmann/json.hpp>

#include "server_client/trelk_object.h"

namespace core {

namespace {

// A field takes a value of its own kind only; anything else leaves it as it was.
void Read(const nlohmann::json& doc, const char* key, bool& field) {
  auto it = doc.find(key);
  if (it != doc.end() && it->is_boolean()) field = it->get<bool>();
}

void Read(const nlohmann::json& doc, const char* key, int& field) {
  auto it = doc.find(key);
  // A number with a fraction part, such as 3.0, is not an integer to the parser and leaves the
  // field alone.
  if (it != doc.end() && it->is_number_integer()) field = it->get<int>();
}

}  // namespace

GameFinishData GameFinishData::FromJson(std::string_view text) {
  GameFinishData data;
  // With exceptions switched off, bad text yields a discarded value, which is not an object and so
  // ends in the defaults below.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return data;
  Read(doc, "isTempChest", data.isTempChest);
  Read(doc, "raceLoseConsecutive", data.raceLoseConsecutive);
  Read(doc, "chestID", data.chestID);
  return data;
}

std::optional<GameFinishData> GameFinishData::FromPush(const server_client::TrelkObject& data) {
  // Only the key's presence is tested: a "chestID" holding a string still gives a record, with
  // chestID left at 0.
  if (!data.ContainsKey("chestID")) return std::nullopt;
  return FromJson(data.ToJSONString());
}

}  // namespace core
