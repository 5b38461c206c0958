#pragma once
// The game's state a recorded play's digest covers besides every object's pose: the game
// manager's flags, the game-play controller's fields and the save record.
namespace app {
void RegisterReplaySources();
}
