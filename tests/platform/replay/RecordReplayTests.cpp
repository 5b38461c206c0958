// A play recorded against the back end replays with no network: each reply on its recorded
// frame, input and readings as they were; a change in the play is found and named.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/core/WallClock.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/replay/Recorder.h"
#include "platform/replay/Replayer.h"
#include "platform/web/WebService.h"
#include "tests/platform/web/WebFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EngineFixture.h"

namespace {

// Fetches once, reads the calendar, and moves by what it got, so the world shows it.
class Fetcher : public engine::Component {
public:
    // Static because the component is made by type, with no arguments: a test sets this before
    // Build, and the routine reads it when the play starts.
    static inline std::string url;
    // With -1 the extra move matches no frame. Being static, the value outlasts a test, so
    // TearDown puts it back.
    static inline int extraStepAtFrame = -1;  // a deliberate change of the play
    std::string reply;
    // Stays -1 until the reply has come. RecordPlay keeps stepping on that sign, and the replay
    // must arrive at the same number.
    int repliedFrame = -1;
    int64_t clockSeconds = 0;

    void Start() override { StartRoutine(Fetch()); }
    void Update() override {
        // Each source of change has an axis of its own: the key moves y, the deliberate change z,
        // and the reply's length x. A lost key press thus shows in the object's position at a
        // checkpoint.
        if (engine::Input::GetKeyDown(engine::KeyCode::Space)) transform().Translate({0, 1, 0});
        if (engine::Time::frameCount() == extraStepAtFrame) transform().Translate({0, 0, 1});
    }
    engine::Routine Fetch() {
        auto request = web::Get(url);
        // The routine sleeps here until the request is done, so what follows runs on the frame
        // that delivers the reply. The local request keeps the reply readable after the wait.
        co_await *request;
        repliedFrame = engine::Time::frameCount();
        reply = request->text();
        // Read through the engine's clock, which the tap can answer from the record. Reading the
        // system clock directly would give the time of the replay and fail the comparison with the
        // recorded seconds.
        clockSeconds = std::chrono::duration_cast<std::chrono::seconds>(engine::WallClock::Now().time_since_epoch()).count();
        transform().Translate({static_cast<float>(reply.size()), 0, 0});
    }
};

class RecordReplayTest : public testsupport::EngineTest {
protected:
    void TearDown() override {
        Fetcher::extraStepAtFrame = -1;
        EngineTest::TearDown();
    }
    // Recording and replay both build their world here, so the two start out alike. The object's
    // name matters: a difference is reported under it, as in "frame 10: Fetcher differs".
    Fetcher& Build() {
        auto* o = engine::SceneObject::Create("Fetcher");
        return *o->AddComponent<Fetcher>();
    }
    // Records a play of `frames` frames with real time passing, the reply included.
    replay::Record RecordPlay(int frames) {
        auto server = webtest::StartBackend();
        Fetcher::url = server->baseUrl() + "/getconfig/pubvendors";
        const std::string path = (dataDir / "play.zrec").string();
        replay::Recorder recorder;
        replay::Header header;
        // A checkpoint every five frames puts them at 5, 10, 15 and so on, which is why a change
        // made on frame 7 is first seen at frame 10.
        header.screenWidth = 1280, header.screenHeight = 720, header.checkpointEvery = 5;
        std::string error;
        EXPECT_TRUE(recorder.Start(path, header, dataDir.string(), error)) << error;
        // The tap goes in before Build, so that the request the component makes at its start is
        // recorded as well.
        engine::Outside::SetTap(&recorder);
        Fetcher& f = Build();
        // Runs at least the frames asked for, and longer while the reply is still on its way, so a
        // slow back end makes a longer record instead of one with no reply in it.
        for (int i = 0; i < frames || f.repliedFrame < 0; ++i) {
            // Pressed before the fourth step and released before the fifth, so exactly one step
            // sees the key held.
            if (i == 3) engine::Input::SetKey(engine::KeyCode::Space, true);
            if (i == 4) engine::Input::SetKey(engine::KeyCode::Space, false);
            // The back end answers in real time. The pause gives it some, and makes the recorded
            // steps follow the real clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Step();
            // A back end that does not answer ends the loop after some ten seconds (5000 passes of
            // at least 2 ms). The replied frame is then still -1.
            if (i > 5000) break;
        }
        // Copied out of the component, because the tests start the engine again before they
        // compare.
        recordedReply = f.reply;
        recordedFrame = f.repliedFrame;
        recordedClock = f.clockSeconds;
        recorder.Finish();
        // The recorder is a local of this function, so the tap must let go of it before the
        // return. Finish comes first, to complete the file that is read next.
        engine::Outside::SetTap(nullptr);
        replay::Record record;
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // returning a record cannot do.
        EXPECT_TRUE(replay::ReadRecordFile(path, record, error)) << error;
        return record;
    }
    std::string recordedReply;
    int recordedFrame = -1;
    int64_t recordedClock = 0;
};

TEST_F(RecordReplayTest, RepliesAndReadingsArriveOnTheirRecordedFrames) {
    replay::Record record = RecordPlay(20);
    // Guards the rest of the test: -1 here would mean that no reply was recorded, and there would
    // be nothing to replay.
    ASSERT_GT(recordedFrame, 0);
    ASSERT_TRUE(record.end);
    std::string recordedUrl;
    // The play makes a single request, so its WebStart event holds the address to ask for again.
    for (const auto& frame : record.frames)
        for (const auto& e : frame.events)
            if (e.kind == replay::EventKind::WebStart) recordedUrl = e.text2;
    // No back end now; the request's address is part of the play, so it stays the same.
    replay::Replayer replayer(record);
    // A new engine, so that frames and time count from the start again, as they did in the
    // recording.
    StartEngine();
    engine::Outside::SetTap(&replayer);
    Fetcher::url = recordedUrl;
    Fetcher& f = Build();
    // Asks for steps of a whole second, far from the recorded ones, to show that the replayer's
    // step wins over the caller's.
    for (int frame = 1; frame <= replayer.lastFrame(); ++frame) Step(1, 1.0);
    EXPECT_FALSE(replayer.diverged()) << replayer.difference();
    EXPECT_EQ(f.repliedFrame, recordedFrame);
    EXPECT_EQ(f.reply, recordedReply);
    EXPECT_EQ(f.clockSeconds, recordedClock);
    double recordedTime = 0;
    for (const auto& frame : record.frames) recordedTime += frame.dt;
    EXPECT_DOUBLE_EQ(engine::Time::unscaledTime(), recordedTime);  // the recorded steps, not 1 s each
    EXPECT_TRUE(replayer.Finish()) << replayer.difference();
    // Without this, a replay that compared nothing would also pass as one without differences.
    EXPECT_GT(replayer.checkpointsCompared(), 1);
}

TEST_F(RecordReplayTest, AChangedPlayIsNamedAtTheFirstCheckpointThatSeesIt) {
    replay::Record record = RecordPlay(20);
    std::string recordedUrl;
    for (const auto& frame : record.frames)
        for (const auto& e : frame.events)
            if (e.kind == replay::EventKind::WebStart) recordedUrl = e.text2;
    // The two changes are found in different ways. The move on frame 7 falls between the
    // checkpoints at 5 and 10, so it is named at 10. The other address is caught by comparing the
    // request itself with the recorded one, and the message names the request.
    struct Case {
        const char* what;
        int extraStepAtFrame;
        std::string url;
        const char* says;
    } cases[] = {
        {"an extra move on frame 7", 7, recordedUrl, "frame 10: Fetcher differs"},
        {"another address", -1, recordedUrl + "?other", "web request 1 is GET"},
    };
    for (const Case& c : cases) {
        replay::Replayer replayer(record);
        StartEngine();
        engine::Outside::SetTap(&replayer);
        Fetcher::url = c.url;
        // Set in both cases, so the 7 of the first does not carry over into the second. Like the
        // address, it must be in place before Build.
        Fetcher::extraStepAtFrame = c.extraStepAtFrame;
        Build();
        // Stops at the first difference, so the text checked below describes that one and not
        // something that followed from it.
        for (int frame = 1; frame <= replayer.lastFrame() && !replayer.diverged(); ++frame) Step();
        EXPECT_TRUE(replayer.diverged()) << c.what;
        EXPECT_NE(replayer.difference().find(c.says), std::string::npos) << c.what << ": " << replayer.difference();
    }
}

TEST_F(RecordReplayTest, LiveInputIsDroppedWhileReplaying) {
    replay::Record record;
    // Two frames of 0.25 s with no events. Any input the world sees below can therefore have come
    // only from the live calls.
    record.frames = {{1, 0.25, {}}, {2, 0.25, {}}};
    replay::Replayer replayer(record);
    engine::Outside::SetTap(&replayer);
    int pauses = 0;
    struct PauseCounter : engine::Component {
        int* count = nullptr;
        void OnAppPaused(bool) override { ++*count; }
    };
    auto* o = engine::SceneObject::Create("Listener");
    o->AddComponent<PauseCounter>()->count = &pauses;
    // A key, a pointer, a pause and a screen size, each sent by the call live input uses, while
    // the replayer is the tap. Each has its own check below.
    engine::Input::SetKey(engine::KeyCode::Space, true);
    engine::EventSystem::InjectPointer(1, engine::PointerPhase::Down, {10, 10});
    E().SetAppPaused(true);
    engine::Screen::SetSize(10, 10);
    // As many steps as the record has frames. Taken as asked they would add up to 2 s; the
    // record's own make 0.5 s.
    Step(2, 1.0);
    EXPECT_FALSE(engine::Input::GetKey(engine::KeyCode::Space));
    EXPECT_EQ(engine::EventSystem::Current().GetPointer(1), nullptr);
    EXPECT_EQ(pauses, 0);
    EXPECT_NE(engine::Screen::width(), 10);
    EXPECT_DOUBLE_EQ(engine::Time::unscaledTime(), 0.5);  // the record's steps, not the loop's
    EXPECT_TRUE(replayer.Finish()) << replayer.difference();
}

}  // namespace

namespace {

TEST_F(RecordReplayTest, ARequestThatEndedAsItWasMadeEndsSoAgain) {
    // Recorded: request 1 failed before it reached the network; request 2's reply came on
    // the next frame's input.
    replay::Event start1{}, failed{}, start2{}, reply2{};
    start1.kind = replay::EventKind::WebStart, start1.request = 1, start1.text = "GET", start1.text2 = "http://a/1";
    // The immediate mark says the reply was given inside the call that made the request, and not
    // with a later frame's input.
    failed.kind = replay::EventKind::WebReply, failed.request = 1, failed.immediate = true;
    failed.result = static_cast<int>(web::RequestResult::TransportError), failed.text = "Could not create a transfer";
    start2.kind = replay::EventKind::WebStart, start2.request = 2, start2.text = "GET", start2.text2 = "http://a/2";
    reply2.kind = replay::EventKind::WebReply, reply2.request = 2, reply2.status = 200, reply2.body = "two";
    reply2.result = static_cast<int>(web::RequestResult::Success);
    replay::Record record;
    // The order within frame 1 counts: the failure stands between the two starts, as it came
    // before the second request was made.
    record.frames = {{1, 0.1, {start1, failed, start2}}, {2, 0.1, {reply2}}};
    replay::Replayer replayer(record);
    engine::Outside::SetTap(&replayer);
    // Requests are matched by the order they are made in, so these two calls must keep the order
    // of the recorded starts.
    auto first = web::Get("http://a/1");
    auto second = web::Get("http://a/2");
    // No step has run yet: the failure must already be there when Get returns.
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(first->error(), "Could not create a transfer");
    EXPECT_FALSE(second->IsDone());
    // This step plays frame 1, which holds no reply for request 2. The next plays frame 2, which
    // does.
    Step(1);
    EXPECT_FALSE(second->IsDone());
    Step(1);
    ASSERT_TRUE(second->succeeded());
    EXPECT_EQ(second->text(), "two");
    EXPECT_TRUE(replayer.Finish()) << replayer.difference();
}

}  // namespace

namespace {

TEST_F(RecordReplayTest, TheRecordedDataFolderHoldsOnlyItsOwnRegularFilesNeverWhatALinkPointsAt) {
    namespace fs = std::filesystem;
    const fs::path root = dataDir;
    // The recorder is given only the data folder. The outside folder lies next to it, and so does
    // the record file, which therefore cannot end up inside itself.
    const fs::path data = root / "data", outside = root / "outside";
    fs::create_directories(data / "cache");
    fs::create_directories(outside / "secrets");
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(data / "save.json", "{\"Coins\":3}");
    write(data / "cache" / "a.png", "png");
    write(outside / "notes.txt", "THE PLAYER'S PRIVATE NOTES");
    write(outside / "secrets" / "key.txt", "THE PLAYER'S PRIVATE KEY");
    // Three places a link can stand: a file at the top, a whole folder, and a file within a real
    // subfolder. The last shows that the check also holds further down.
    fs::create_symlink(outside / "notes.txt", data / "linked-notes.txt");
    fs::create_symlink(outside / "secrets", data / "linked-folder");
    fs::create_symlink(outside / "notes.txt", data / "cache" / "b.png");
    ::mkfifo((data / "pipe").c_str(), 0600);  // would hang a plain read

    const std::string path = (root / "play.zrec").string();
    replay::Recorder recorder;
    replay::Header header;
    header.screenWidth = header.screenHeight = 10;
    std::string error;
    ASSERT_TRUE(recorder.Start(path, header, data.string(), error)) << error;
    recorder.Finish();
    replay::Record record;
    ASSERT_TRUE(replay::ReadRecordFile(path, record, error)) << error;
    std::vector<std::string> stored;
    for (const auto& [relative, bytes] : record.dataFiles) stored.push_back(relative);
    // Compares order as well as content: paths are relative to the data folder and come sorted, so
    // "cache/a.png" stands before "save.json".
    EXPECT_EQ(stored, (std::vector<std::string>{"cache/a.png", "save.json"}));
    // Searches the raw file too, since bytes could have been stored somewhere other than among the
    // data files. Both outside texts contain the word searched for.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file.find("PRIVATE"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(RecordReplayTest, ARecordedReplyMeetsTheCapsALiveOneMeets) {
    auto start = [](uint64_t n) {
        replay::Event e{};
        e.kind = replay::EventKind::WebStart, e.request = n, e.text = "GET", e.text2 = "http://a/" + std::to_string(n);
        return e;
    };
    auto reply = [](uint64_t n, size_t bytes) {
        replay::Event e{};
        e.kind = replay::EventKind::WebReply, e.request = n, e.status = 200, e.body = std::string(bytes, 'x');
        e.result = static_cast<int>(web::RequestResult::Success);
        return e;
    };
    // Chosen to fall between the limits: above the default cap of 1,048,576 bytes, below the
    // 4,194,304 that 4u << 20 allows, and within the budget of 4,000,000 once but not twice, as
    // two replies make 4,800,000.
    constexpr size_t kLarge = 2'400'000;
    replay::Record record;
    record.frames = {{1, 0.1, {start(1), start(2), start(3), start(4)}},
                     {2, 0.1, {reply(1, kLarge), reply(2, kLarge), reply(3, kLarge), reply(4, kLarge)}}};
    replay::Replayer replayer(record);
    engine::Outside::SetTap(&replayer);
    auto budget = std::make_shared<web::ReplyBudget>(4'000'000);
    // A braced list is evaluated from left to right, so the four Get calls are made in the order
    // of the recorded starts. Moving a row without its number would make the replay differ. The
    // last two share one budget, and request 3 is answered first, so request 4 is the one refused.
    struct Case {
        const char* what;
        std::unique_ptr<web::WebRequest> request;
        const char* says;  // null: delivered
    } cases[] = {
        {"the default cap", web::Get("http://a/1"), "Reply larger than the limit of 1048576 bytes"},
        {"a cap of its own", web::Get("http://a/2", 4u << 20), nullptr},
        {"the first of a budget", web::Get("http://a/3", 4u << 20, budget), nullptr},
        {"past the budget", web::Get("http://a/4", 4u << 20, budget), "Replies in flight together larger than the limit"},
    };
    Step(2);
    for (const Case& c : cases) {
        ASSERT_TRUE(c.request->IsDone()) << c.what;
        if (c.says) {
            // The record says status 200 and success, yet the request fails: the caps are applied
            // again when the reply is replayed.
            EXPECT_EQ(c.request->result(), web::RequestResult::TransportError) << c.what;
            EXPECT_NE(c.request->error().find(c.says), std::string::npos) << c.what << ": " << c.request->error();
            EXPECT_TRUE(c.request->text().empty()) << c.what;
        } else {
            EXPECT_TRUE(c.request->succeeded()) << c.what << ": " << c.request->error();
            EXPECT_EQ(c.request->text().size(), kLarge) << c.what;
        }
    }
    // A reply refused for its size does not count as a difference from the record.
    EXPECT_TRUE(replayer.Finish()) << replayer.difference();
}

}  // namespace

namespace {

TEST_F(RecordReplayTest, ARecordsDataFolderPastTheBoundsIsRefusedBeforeAnythingIsWritten) {
    namespace fs = std::filesystem;
    using Files = std::vector<std::pair<std::string, std::string>>;
    auto many = [](size_t count, auto name) {
        Files files;
        for (size_t i = 0; i < count; ++i) files.emplace_back(name(i), "");
        return files;
    };
    std::string deep;
    // The loop includes the bound itself, so this path is one folder deeper than allowed and a
    // single file is enough to pass the limit.
    for (size_t i = 0; i <= replay::kMostDataFolders; ++i) deep += "d/";
    struct Case {
        const char* what;
        Files files;
        const char* says;  // null: restored
    } cases[] = {
        {"a real data folder", {{"save.json", "{}"}, {"cache/a/b.png", "png"}, {"prefs.json", "{}"}}, nullptr},
        {"one file too many", many(replay::kMostDataFiles + 1, [](size_t i) { return "f" + std::to_string(i); }),
         "files, more than the 4096"},
        {"one folder too many", {{deep + "file", "x"}}, "folders a data folder may hold"},
        {"folders side by side", many(replay::kMostDataFolders + 1, [](size_t i) { return std::to_string(i) + "/f"; }),
         "folders a data folder may hold"},
        {"more bytes than a data folder holds",
         many(replay::kLargestDataFolder / replay::kLargestChunk + 1, [](size_t i) { return "big" + std::to_string(i); }),
         "MiB a data folder may hold"},
    };
    // Filled here because the helper makes empty files. The case is found by the start of its
    // description: reword that and the files stay empty, far from the bound on bytes. Each file is
    // kept under the largest chunk, so it is their sum that is too much.
    for (auto& c : cases)
        if (std::string(c.what).starts_with("more bytes"))
            for (auto& [path, bytes] : c.files) bytes.assign(replay::kLargestChunk - 64, 'x');
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = dataDir / ("restore-" + std::to_string(n++));
        fs::create_directories(folder);
        // Each file may grow to 1 MiB only: restoring a folder past the bounds fails on the
        // limit, never by filling the disk.
        const std::string verdict = testsupport::RunInChild([&]() -> std::string {
            // Passing the file size limit raises this signal, which by default ends the process.
            // Ignored, it lets the write fail with an error instead.
            std::signal(SIGXFSZ, SIG_IGN);
            // Lowers the hard limit too, which an ordinary process cannot raise again. That is one
            // reason this runs in a child.
            rlimit limit{1u << 20, 1u << 20};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
            replay::Record record;
            record.dataFiles = c.files;
            replay::Replayer replayer(std::move(record));
            std::string error;
            const bool restored = replayer.RestoreDataFolder(folder.string(), error);
            // The child reports by text: empty means the case went as wanted, and anything else
            // says what happened.
            if (!c.says) return restored ? "" : "refused: " + error;
            if (restored) return "restored";
            if (error.find(c.says) == std::string::npos) return "wanted '" + std::string(c.says) + "' in: " + error;
            return "";
        });
        EXPECT_EQ(verdict, "") << c.what;
        size_t entries = 0;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++entries;
        // The five entries of the restored case are three files and two folders: save.json,
        // prefs.json, cache, cache/a and cache/a/b.png.
        EXPECT_EQ(entries, c.says ? 0u : 5u) << c.what;  // refused: nothing written
        fs::remove_all(folder);
    }
}

}  // namespace

namespace {

TEST_F(RecordReplayTest, TheRecorderStaysWithinWhatAReplayRestores) {
    namespace fs = std::filesystem;
    const fs::path data = dataDir / "data";
    fs::create_directories(data);
    // Ten files more than a replay takes back.
    for (size_t i = 0; i < replay::kMostDataFiles + 10; ++i) std::ofstream(data / ("f" + std::to_string(i))) << i;
    const std::string path = (dataDir / "play.zrec").string();
    replay::Recorder recorder;
    replay::Header header;
    header.screenWidth = header.screenHeight = 10;
    std::string error;
    // Capture begins before Start and ends after Finish, so the message is caught whichever of
    // them logs it.
    engine::Log::StartCapture(false);
    // Too many files do not stop a recording: Start succeeds and the surplus is left out, with a
    // message in the log.
    ASSERT_TRUE(recorder.Start(path, header, data.string(), error)) << error;
    recorder.Finish();
    engine::Log::StopCapture();
    EXPECT_TRUE(engine::Log::CapturedContains("past what a replay restores"));
    replay::Record record;
    ASSERT_TRUE(replay::ReadRecordFile(path, record, error)) << error;
    EXPECT_EQ(record.dataFiles.size(), replay::kMostDataFiles);
    replay::Replayer replayer(std::move(record));
    fs::create_directories(dataDir / "restored");
    // Exactly the bound is accepted here, while the test above shows that one file more is
    // refused. Recorder and replayer must agree on this number, or a record could be made that
    // cannot be restored.
    EXPECT_TRUE(replayer.RestoreDataFolder((dataDir / "restored").string(), error)) << error;
}

}  // namespace
