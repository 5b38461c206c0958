#pragma once
// The best verdict (one to three stars) the player earned on each level, kept in a file of
// its own, "LevelStars.json" beside the save file: the save file and its digest stay as
// they were, so a save written before stars existed loads as it always did. The stars only
// show how well a level was played; nothing in the game depends on them.
#include <map>
#include <string>

namespace Marlowood::Zelkora {

class Zelk_LevelStars {
public:
    static constexpr const char* FileName = "LevelStars.json";
    static constexpr int MaxStars = 3;

    static std::string GetPath();
    // 0 for a level never rated.
    static int Best(int level);
    // Keeps `stars` for the level when it beats the best so far and writes the file; true
    // when it did (and the file was written). Stars outside 0..3 or a level below 1 are refused with a log line.
    static bool Record(int level, int stars);
    // Stars earned over every level, and the levels that have a verdict.
    static int Total();
    static int LevelsRated();
    // The player's reset: the file goes, every level starts unrated.
    static void Forget();

    // "★★☆": the stars as they are shown, out of three.
    static std::string Shown(int stars);

private:
    static std::map<int, int>& Table();  // level -> best stars, as the file holds them
};

}  // namespace Marlowood::Zelkora
