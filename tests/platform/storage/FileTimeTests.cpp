/*
 * Checks the creation time reported for files: close to the present for a new one, unchanged by
 * appending, and nothing at all for a path without a file. Files are made through the storage
 * functions in a folder of their own.
 */
#include "platform/storage/FileTime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/storage/Files.h"

namespace {

using namespace std::chrono;

class FileTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = (std::filesystem::temp_directory_path() / ("zelk-filetime-" + std::to_string(::getpid()))).string();
        std::filesystem::remove_all(root);
        ASSERT_TRUE(storage::CreateFolders(root));
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
};

TEST_F(FileTimeTest, NewFileIsCreatedNow) {
    // File times can be coarser than the clock, so the lower bound is cut to whole seconds and the
    // upper one gets a second to spare.
    const auto before = floor<seconds>(system_clock::now());
    ASSERT_TRUE(storage::WriteFileAtomic(root + "/a", "x"));
    const auto after = system_clock::now() + seconds(1);
    auto created = storage::CreationTime(root + "/a");
    ASSERT_TRUE(created);
    EXPECT_GE(created->time, before);
    EXPECT_LE(created->time, after);
}

// A file keeps its age while it is only appended to.
TEST_F(FileTimeTest, AppendingKeepsBirthTime) {
    const std::string path = root + "/creative.png";
    ASSERT_TRUE(storage::WriteFileAtomic(path, "first"));
    auto first = storage::CreationTime(path);
    ASSERT_TRUE(first);
    if (!first->isBirthTime) GTEST_SKIP() << "this file system keeps no birth time";
    ASSERT_TRUE(storage::AppendToFile(path, "more"));
    // Appending has to write into the existing file; replacing it with a new one would give it a
    // new birth time.
    EXPECT_EQ(storage::CreationTime(path)->time, first->time);
    EXPECT_EQ(storage::ReadFile(path), "firstmore");
}

TEST_F(FileTimeTest, MissingFileHasNoTime) { EXPECT_FALSE(storage::CreationTime(root + "/missing")); }

}  // namespace
