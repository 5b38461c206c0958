/*
 * Runs a journal of SDK calls and events against a good file, a path that cannot be opened and a
 * link. Entries go both to memory and, one JSON object per line, to the file; when the file cannot
 * be used, memory goes on and the log gets a warning. The tests read the two sides separately:
 * names and entries from the journal itself, lines by reading the file back. Redaction is static
 * and is tested without a journal.
 */
#include "platform/sdk/Journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

namespace {

TEST(JournalTest, KeepsEntriesInMemoryAndAsLines) {
    auto path = (std::filesystem::temp_directory_path() / ("zelk-journal-" + std::to_string(::getpid()))).string();
    // Lines left behind by an earlier process with the same id would upset the count of three
    // below.
    std::filesystem::remove(path);
    {
        // The inner scope destroys the journal before the file is read back, so the check does not
        // depend on when lines are flushed.
        sdk::Journal journal(path);
        journal.Call("mediation", "LoadBanner", {{"size", "SMART"}});
        journal.Event("mediation", "BannerLoaded");
        journal.Call("analytics", "AddDesignEvent", {{"eventId", "a:b"}});
        // A dot joins an SDK to a call and a colon joins it to an event, which is how one flat
        // list of names keeps the two apart.
        EXPECT_EQ(journal.Names(),
                  (std::vector<std::string>{"mediation.LoadBanner", "mediation:BannerLoaded", "analytics.AddDesignEvent"}));
        EXPECT_EQ(journal.Names("analytics"), (std::vector<std::string>{"analytics.AddDesignEvent"}));
        ASSERT_EQ(journal.EntriesOf("mediation").size(), 2u);
        EXPECT_EQ(journal.entries()[0]["size"], "SMART");
    }
    auto text = storage::ReadFile(path);
    ASSERT_TRUE(text);
    std::istringstream lines(*text);
    std::string line;
    std::vector<engine::Json> parsed;
    while (std::getline(lines, line)) parsed.push_back(engine::Json::parse(line));
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1]["event"], "BannerLoaded");
    EXPECT_EQ(parsed[2]["sdk"], "analytics");
    std::filesystem::remove(path);
}

TEST(JournalTest, UnwritableFileFallsBackToMemoryWithOneWarning) {
    // Capture starts before the constructor, so a warning counts whether it comes from opening the
    // file or from a later call.
    engine::Log::StartCapture(false);
    sdk::Journal journal("/nonexistent-folder/journal.jsonl");
    journal.Call("native", "ShowAlert");
    journal.Call("native", "ShowAlert");
    engine::Log::StopCapture();
    EXPECT_EQ(journal.entries().size(), 2u);
    int warnings = 0;
    // The comparison adds 1 per matching line, so a warning repeated for the second call would
    // make the total 2.
    for (const auto& l : engine::Log::Captured()) warnings += l.text.find("SDK journal") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

// A link placed where the journal goes: the lines are not appended to its target.
TEST(JournalTest, ALinkInPlaceOfTheFileIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zelk-journal-link-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(storage::WriteFileAtomic((folder / "other.txt").string(), "someone else's\n"));
    fs::create_symlink(folder / "other.txt", folder / "sdk-journal.jsonl");
    engine::Log::StartCapture(false);
    sdk::Journal journal((folder / "sdk-journal.jsonl").string());
    journal.Call("native", "ShowAlert");
    engine::Log::StopCapture();
    EXPECT_EQ(storage::ReadFile((folder / "other.txt").string()), "someone else's\n");
    // Refusing the file costs only the line on disk; the entry is still in memory.
    EXPECT_EQ(journal.entries().size(), 1u);
    EXPECT_TRUE(engine::Log::CapturedContains("is a link; refused"));
    fs::remove_all(folder);
}

TEST(JournalTest, RedactedSecretsTellKeysApartWithoutShowingThem) {
    const std::string key = "devgamekeygoogle00000000000001001";
    std::string redacted = sdk::Journal::Redact(key);
    EXPECT_EQ(redacted.find(key), std::string::npos);
    EXPECT_EQ(redacted.find("devgamekey"), std::string::npos);
    EXPECT_NE(redacted.find("33 chars"), std::string::npos) << redacted;
    EXPECT_EQ(sdk::Journal::Redact(key), redacted);
    // Both keys are 33 characters long, so the length in the redacted text cannot be what makes
    // the two results differ.
    EXPECT_NE(sdk::Journal::Redact("devgamekeyapple000000000000001001"), redacted);
    EXPECT_EQ(sdk::Journal::Redact(""), "<empty>");
}

}  // namespace
