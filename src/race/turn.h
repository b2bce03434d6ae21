#pragma once

namespace race {

// Which way a block's corner (and a car's next drift) turns.
enum class Turn { Left = 0, Right = 1 };

inline Turn Opposite(Turn t) { return t == Turn::Left ? Turn::Right : Turn::Left; }

}  // namespace race
