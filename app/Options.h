#pragma once
// The game executable's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    std::optional<int> frames;      // quit after this many frames
    std::optional<double> fixedDt;  // step with this dt instead of the real clock
    std::string frameTimes;         // one line per drawn frame: milliseconds of work, time scale,
                                    // 1 when another scene became active in it (else 0), of
                                    // the work milliseconds a replay's digest checks
    // Drawn frames (counted from 0, as the lines of --frame-times) whose work a run under
    // callgrind counts, each in a dump of its own named "frame N"; nothing else is counted.
    std::vector<int> countFrames;
    int stepsPerFrame = 1;  // game frames stepped for each one drawn (fast-forward)
    uint64_t seed = 12345;
    std::string dataDir;
    std::string scene;    // empty: the splash scene, as a player starts
    std::string backend;  // back-end base address
    bool autoplay = false;
    bool autoplayCareless = false;  // the bot heads for the traffic instead of clear of it
    bool autoplayPerson = false;    // the bot plays from the screen alone, as a person would
    int levels = 3;
    std::string report;
    std::string screenshot;
    std::vector<int> screenshotFrames{120};  // one file per frame when several
    bool portrait = false;
    std::string logLevel = "info";
    std::string assetsDir;
    // Scripted taps for screenshots and quick checks: the object at `path` is pressed at
    // the start of frame `frame` and released one frame later.
    struct Press {
        std::string path;
        int frame = 0;
    };
    std::vector<Press> presses;
    std::string record;      // write the play to this file as it goes
    std::string replay;      // play this record again
    std::string recordInfo;  // describe this record and quit
};

// Parses argv; on a bad argument returns nullopt and fills `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);
std::string Usage();
// The file for a screenshot of this frame: "shot.png" becomes "shot-240.png" when several are taken.
std::string ScreenshotPath(const std::string& file, int frame, bool several);

}  // namespace app
