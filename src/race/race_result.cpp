/*
 * Reads race results from JSON and formats finish times. FromPush turns the message into text for
 * FromJson, where Read checks each field on its own, so one bad field does not spoil the others.
 */
#include "race/race_result.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "server_client/trelk_object.h"

namespace race {

namespace {

// A field takes a whole number only; anything else leaves it as it was.
void Read(const nlohmann::json& doc, const char* key, int& field) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_number_integer()) return;
  const auto v = it->get<std::int64_t>();
  // Checked before narrowing: 3000000000 does not fit an int, so the field keeps its default.
  if (v < INT32_MIN || v > INT32_MAX) return;
  field = static_cast<int>(v);
}

}  // namespace

RaceResult RaceResult::FromJson(std::string_view text) {
  RaceResult r;
  // With exceptions off, a parse error gives a discarded value, which is no object and so yields
  // the defaults.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return r;
  Read(doc, "place", r.place);
  Read(doc, "time", r.time);
  Read(doc, "points", r.points);
  Read(doc, "id", r.id);
  return r;
}

std::optional<RaceResult> RaceResult::FromPush(const server_client::TrelkObject& data) {
  if (!data.ContainsKey("place")) return std::nullopt;
  return FromJson(data.ToJSONString());
}

std::string FormatRaceTime(std::int64_t milliseconds) {
  // Clamped first so that no part comes out negative. 83456 gives 1 minute, 23 seconds and 456
  // milliseconds, written "01:23,456".
  if (milliseconds < 0) milliseconds = 0;
  const long long minutes = milliseconds / 60000;
  const long long seconds = milliseconds / 1000 % 60;
  const long long millis = milliseconds % 1000;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld,%03lld", minutes, seconds, millis);
  return buf;
}

}  // namespace race
