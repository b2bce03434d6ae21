/*
 * Turns one chunk of the track text into JSON and back, refusing malformed input with nullopt
 * instead of an exception.
 */
#include "multiplayer/track_info_part.h"

#include <nlohmann/json.hpp>

namespace multiplayer {

std::string TrackInfoPart::ToJson() const {
  nlohmann::ordered_json j;
  j["partsCount"] = partsCount;
  j["currentPartInd"] = currentPartInd;
  j["trackString"] = trackString;
  return j.dump();
}

std::optional<TrackInfoPart> TrackInfoPart::FromJson(std::string_view text) {
  // The false argument makes the parser return a discarded value rather than throw on bad syntax.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto count = j.find("partsCount");
  auto index = j.find("currentPartInd");
  auto piece = j.find("trackString");
  if (count == j.end() || index == j.end() || piece == j.end()) return std::nullopt;
  if (!count->is_number_integer() || !index->is_number_integer() || !piece->is_string()) return std::nullopt;
  TrackInfoPart part;
  // Read wide, so the range check comes before narrowing to int. With a count of 3, indexes 0 to 2
  // pass and 3 is refused.
  const auto c = count->get<long long>();
  const auto i = index->get<long long>();
  if (c < 1 || c > 1'000'000 || i < 0 || i >= c) return std::nullopt;
  part.partsCount = static_cast<int>(c);
  part.currentPartInd = static_cast<int>(i);
  part.trackString = piece->get<std::string>();
  return part;
}

}  // namespace multiplayer
