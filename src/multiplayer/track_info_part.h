#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace multiplayer {

// One chunk of the block-map hand-over.
struct TrackInfoPart {
  int partsCount = 0;
  int currentPartInd = 0;
  std::string trackString;

  TrackInfoPart() = default;
  TrackInfoPart(int parts, int index, std::string text)
      : partsCount(parts), currentPartInd(index), trackString(std::move(text)) {}

  // {"partsCount": n, "currentPartInd": i, "trackString": "..."}
  std::string ToJson() const;
  // nullopt for anything but an object with the three fields of their kinds.
  static std::optional<TrackInfoPart> FromJson(std::string_view text);
};

}  // namespace multiplayer
