#pragma once

namespace race {

// Height of the road top: every car body, traffic car and car copy drives at it.
inline constexpr float kRoadHeight = 3.52f;

}  // namespace race
