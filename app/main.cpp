// zelkora: the game. Opens a window when it can, otherwise runs headless.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/GameRun.h"
#include "app/GameTypes.h"
#include "app/Options.h"
#include "app/PlaySession.h"
#include "app/ReplaySources.h"
#include "app/autoplay/AutoplayBot.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/frontend/FrameLoop.h"
#include "platform/frontend/Frontend.h"
#include "platform/storage/Sha256.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "zelkora: %s\n", what.c_str());
    return 2;
}

int DescribeRecord(const std::string& file) {
    replay::Record record;
    std::string error;
    if (!replay::ReadRecordFile(file, record, error)) return Fail(error);
    std::printf("%s", replay::Describe(record).c_str());
    return 0;
}

void SetLogLevel(const std::string& name) {
    engine::LogLevel level = engine::LogLevel::Info;
    engine::Log::ParseLevel(name, level);
    engine::Log::SetMinimumLevel(level);
}

std::unique_ptr<frontend::Frontend> OpenScreen(const engine::EngineConfig& config) {
    std::string whyNot;
    auto screen = frontend::Frontend::Open(config.screenWidth, config.screenHeight, whyNot);
    if (!screen) std::fprintf(stderr, "zelkora: no window (%s); running headless\n", whyNot.c_str());
    return screen;
}

// The bot plays through touches, as a player would.
std::unique_ptr<autoplay::AutoplayBot> MakeBot(const app::Options& options) {
    autoplay::BotOptions botOptions;
    botOptions.plays = options.levels;
    botOptions.trace = std::getenv("ZELK_AUTOPLAY_TRACE") != nullptr;
    const char* noThrows = std::getenv("ZELK_AUTOPLAY_NO_THROWS");  // measures every zone to its end
    botOptions.throwParcels = !noThrows || !*noThrows;
    botOptions.steer = !options.autoplayCareless;
    botOptions.person = options.autoplayPerson;
    botOptions.personSeed = static_cast<uint32_t>(options.seed);
    auto bot = std::make_unique<autoplay::AutoplayBot>(botOptions);
    bot->onLine = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    return bot;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto parsed = app::ParseOptions(args, error);
    if (!parsed) {
        std::fprintf(stderr, "zelkora: %s\n%s", error.c_str(), app::Usage().c_str());
        return 2;
    }
    app::Options& options = *parsed;
    if (!options.recordInfo.empty()) return DescribeRecord(options.recordInfo);

    // A replay takes its command line from the record; a record keeps this one.
    std::unique_ptr<app::PlaySession> session;
    app::PlaySession::RemoveLeftoverDataFolders();
    if (!options.replay.empty()) {
        session = app::PlaySession::ForReplay(options, error);
        if (!session) return Fail("cannot replay: " + error);
    } else if (!options.record.empty()) {
        session = app::PlaySession::ForRecord(options, args);
    }
    SetLogLevel(options.logLevel);

    engine::EngineConfig config = app::EngineConfigFor(options);
    if (session) session->Adjust(config);
    app::RegisterGameTypes();
    app::RegisterReplaySources();
    auto engine = std::make_unique<engine::Engine>(config);
    // Before anything loads: settings, replies and readings from here on are the play's.
    if (session && !session->Attach(error)) return Fail(error);
    app::ConfigureGame(options);
    // The save's digest library sets itself up on first use: here, not in the first frame.
    storage::PrepareDigests();

    std::string scene = options.scene;
    if (scene.empty()) scene = engine::SceneManager::SceneExists("Splash") ? "Splash" : "Demo";
    engine::SceneManager::LoadScene(scene);

    std::unique_ptr<frontend::Frontend> screen;
    if (!options.headless) screen = OpenScreen(config);
    std::unique_ptr<autoplay::AutoplayBot> bot;
    if (options.autoplay) bot = MakeBot(options);

    // Headless, the bot steps a fixed 1/60 s unless told otherwise; a replay's steps come
    // from the record, headless as fast as it goes, on screen at the pace of the real clock.
    std::optional<double> fixedDt = options.fixedDt;
    if (bot && !screen && !fixedDt) fixedDt = 1.0 / 60.0;
    if (session && session->replaying() && !screen) fixedDt = 0.0;

    frontend::FramePacing pacing;
    pacing.capTo60 = !fixedDt;  // real clock: at most 60 frames a second
    // The frames run from the platform's loop (in a browser, after main has returned), so the
    // run lives on the heap.
    auto run = std::make_shared<app::GameRun>(std::move(options), fixedDt, std::move(session), std::move(engine),
                                              std::move(screen), std::move(bot));
    return frontend::RunFrames([run] { return run->Frame(); }, [run] { return run->Finish(); }, pacing);
}
