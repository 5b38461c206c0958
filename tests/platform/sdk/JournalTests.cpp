/*
 * Checks the SDK journal's two records against each other: the entries it holds in memory and the
 * JSON lines it appends to a file. The file tests let a journal record some calls, then read the
 * file back, either raw or through the journal's own reader. The failure cases hold it to one
 * rule: when the file can't take a line, the entry still stays in memory. Temp paths carry the
 * process id, so test processes running side by side don't share files.
 */
#include "platform/sdk/Journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>

#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"
#include "tests/support/ChildProcess.h"

namespace {

TEST(JournalTest, KeepsEntriesInMemoryAndAsLines) {
    auto path = (std::filesystem::temp_directory_path() / ("zelk-journal-" + std::to_string(::getpid()))).string();
    // The journal adds to a file that is already there, so a leftover from an earlier run would
    // push the line count past 3.
    std::filesystem::remove(path);
    {
        // The inner scope destroys the journal before the file is read, so the check does not
        // depend on when lines are flushed.
        sdk::Journal journal(path);
        journal.Call("mediation", "LoadBanner", {{"size", "SMART"}});
        journal.Event("mediation", "BannerLoaded");
        journal.Call("analytics", "AddDesignEvent", {{"eventId", "a:b"}});
        // Names joins sdk and name with a dot for a call and a colon for an event, in the order
        // recorded.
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
    engine::Log::StartCapture(false);
    // The parent folder is missing, so opening fails even for root, which a permission check would
    // not stop.
    sdk::Journal journal("/nonexistent-folder/journal.jsonl");
    journal.Call("native", "ShowAlert");
    journal.Call("native", "ShowAlert");
    engine::Log::StopCapture();
    EXPECT_EQ(journal.entries().size(), 2u);
    int warnings = 0;
    // Each match adds true as 1, so this counts captured lines that mention the journal. Two calls
    // failed to reach the file, yet the warning must come once.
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
    // The link has to be in place before the journal is built, so that the journal meets it on its
    // first use of the path.
    fs::create_symlink(folder / "other.txt", folder / "sdk-journal.jsonl");
    engine::Log::StartCapture(false);
    sdk::Journal journal((folder / "sdk-journal.jsonl").string());
    journal.Call("native", "ShowAlert");
    engine::Log::StopCapture();
    EXPECT_EQ(storage::ReadFile((folder / "other.txt").string()), "someone else's\n");
    EXPECT_EQ(journal.entries().size(), 1u);
    EXPECT_TRUE(engine::Log::CapturedContains("is a link; refused"));
    fs::remove_all(folder);
}

TEST(JournalTest, RedactedSecretsTellKeysApartWithoutShowingThem) {
    // Both keys in this test are 33 characters long with the same start and ending, so neither the
    // length nor the ends can tell them apart.
    const std::string key = "devgamekeygoogle00000000000001001";
    std::string redacted = sdk::Journal::Redact(key);
    EXPECT_EQ(redacted.find(key), std::string::npos);
    EXPECT_EQ(redacted.find("devgamekey"), std::string::npos);
    EXPECT_NE(redacted.find("33 chars"), std::string::npos) << redacted;
    // Redact must give the same text for the same key each time; the mediation test relies on this
    // to match its journal entry.
    EXPECT_EQ(sdk::Journal::Redact(key), redacted);
    EXPECT_NE(sdk::Journal::Redact("devgamekeyapple000000000000001001"), redacted);
    EXPECT_EQ(sdk::Journal::Redact(""), "<empty>");
}

// A size limit hit while appending (as a full disk would be): the line is not left half written.
TEST(JournalTest, AWriteLimitLeavesNoTornLine) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zelk-journal-limit-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "sdk-journal.jsonl").string();
    // The size limit covers the whole process, and a lowered hard limit can't be raised again
    // without privilege, so a child takes it. The child reports through the returned string, where
    // empty means success.
    const std::string verdict = testsupport::RunInChild([&]() -> std::string {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // the journal has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4000, 4000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        sdk::Journal journal(path);
        // The 200 event ids alone come to 200 * 40 = 8000 bytes, twice the limit, so appending is
        // sure to hit it midway.
        for (int i = 0; i < 200; ++i) journal.Call("analytics", "AddDesignEvent", {{"eventId", std::string(40, 'a' + i % 26)}});
        if (journal.entries().size() != 200) return "entries lost from memory";
        return "";
    });
    EXPECT_EQ(verdict, "");
    const auto text = storage::ReadFile(path);
    ASSERT_TRUE(text);
    EXPECT_GT(text->size(), 3000u);  // the limit was reached
    EXPECT_EQ(text->back(), '\n') << "a torn last line";
    const auto read = sdk::Journal::ReadFile(path);
    EXPECT_FALSE(read.tornLastLine);
    EXPECT_EQ(read.unreadable, 0);
    // One entry per newline shows that the reader dropped nothing and that no two lines ran
    // together.
    EXPECT_EQ(read.entries.size(), static_cast<size_t>(std::count(text->begin(), text->end(), '\n')));
    fs::remove_all(folder);
}

// A line torn by a kill: the reader leaves it out, and the next line written starts afresh.
TEST(JournalTest, ATornLastLineIsSkippedAndCutBeforeTheNextLine) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("zelk-journal-torn-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "sdk-journal.jsonl").string();
    // Two whole lines, then a fragment with no newline, as a write cut short leaves it.
    ASSERT_TRUE(
        storage::WriteFileAtomic(path, "{\"sdk\":\"a\",\"call\":\"One\"}\n{\"sdk\":\"a\",\"call\":\"Two\"}\n{\"sdk\":\"me"));
    auto read = sdk::Journal::ReadFile(path);
    EXPECT_TRUE(read.tornLastLine);
    // The torn tail has its own flag and is not counted among the unreadable lines.
    EXPECT_EQ(read.unreadable, 0);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1]["call"], "Two");
    {
        sdk::Journal journal(path);
        journal.Call("native", "ShowAlert");
    }
    read = sdk::Journal::ReadFile(path);
    EXPECT_FALSE(read.tornLastLine);
    EXPECT_EQ(read.unreadable, 0);
    // Two old entries plus the new one. Had the fragment stayed, the new line would have been
    // joined to it and neither could be parsed.
    ASSERT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.entries[2]["call"], "ShowAlert");
    EXPECT_FALSE(sdk::Journal::ReadFile((folder / "missing").string()).error.empty());
    fs::remove_all(folder);
}

}  // namespace
