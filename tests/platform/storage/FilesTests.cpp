#include "platform/storage/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = (std::filesystem::temp_directory_path() /
                ("zelk-files-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        std::filesystem::remove_all(root);
        ASSERT_TRUE(storage::CreateFolders(root));
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

TEST_F(FilesTest, WriteReadRoundTripKeepsEveryByte) {
    std::string bytes("a\0b\r\n\xff", 6);
    std::string error;
    ASSERT_TRUE(storage::WriteFileAtomic(Path("f.bin"), bytes, &error)) << error;
    EXPECT_EQ(storage::ReadFile(Path("f.bin")), bytes);
    ASSERT_TRUE(storage::WriteFileAtomic(Path("f.bin"), "", &error)) << error;
    EXPECT_EQ(storage::ReadFile(Path("f.bin")), std::string());
}

TEST_F(FilesTest, MissingOrFolderReadsAsNothing) {
    EXPECT_FALSE(storage::ReadFile(Path("missing")));
    EXPECT_FALSE(storage::ReadFile(root));
}

// A full disk (simulated with the file-size limit) must leave the previous contents in place.
TEST_F(FilesTest, FailedWriteKeepsPreviousFileAndLeavesNoTemporary) {
    const std::string path = Path("prefs.json");
    ASSERT_TRUE(storage::WriteFileAtomic(path, "old contents"));

    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);

    std::string error;
    bool ok = storage::WriteFileAtomic(path, std::string(64 * 1024, 'x'), &error);

    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(storage::ReadFile(path), "old contents");
    auto entries = storage::ListFolder(root);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "prefs.json");
}

TEST_F(FilesTest, WriteFailsCleanlyWhereNoFileCanGo) {
    struct Case {
        std::string path;
    } cases[] = {{""}, {root}, {root + "/no/such/folder/file"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(storage::WriteFileAtomic(c.path, "x", &error)) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
    }
    EXPECT_TRUE(storage::IsFolder(root));
}

TEST_F(FilesTest, FoldersListDeleteAndExist) {
    ASSERT_TRUE(storage::CreateFolders(Path("b/inner")));
    ASSERT_TRUE(storage::WriteFileAtomic(Path("c.txt"), "c"));
    ASSERT_TRUE(storage::WriteFileAtomic(Path("a.txt"), "a"));
    auto entries = storage::ListFolder(root);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "a.txt");
    EXPECT_EQ((*entries)[1].name, "b");
    EXPECT_EQ((*entries)[1].kind, storage::EntryKind::Folder);
    EXPECT_EQ((*entries)[2].kind, storage::EntryKind::File);
    EXPECT_FALSE(storage::ListFolder(Path("a.txt")));

    EXPECT_TRUE(storage::DeleteFile(Path("a.txt")));
    EXPECT_TRUE(storage::DeleteFile(Path("a.txt")));  // already gone is fine
    EXPECT_FALSE(storage::Exists(Path("a.txt")));
    EXPECT_FALSE(storage::DeleteFile(Path("b")));      // folders need DeleteFolder
    EXPECT_TRUE(storage::DeleteFolder(Path("b")));
    EXPECT_FALSE(storage::Exists(Path("b/inner")));
}

}  // namespace
