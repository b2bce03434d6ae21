#pragma once

namespace app {

// Registers every scene of the game (start, menu, the race's loaders and the
// race), as the executable runs it.
void RegisterGameScenes();

}  // namespace app
