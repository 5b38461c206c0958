/*
 * Exercises the storage functions against real files and folders: atomic writes, whole and bounded
 * reads, listing, deletion, clean-up of temporaries, and the calls that work below a base folder.
 * The fixture gives each test an empty folder of its own, and the tests build their paths from it.
 * They arrange the disk with storage calls, or with std::filesystem and mkfifo for links, pipes
 * and sparse files, then judge by the result, the error text and what is left on disk. One test
 * changes limits of the whole process and puts them back before it asserts.
 */
#include "platform/storage/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep test processes that run at the same
        // time out of each other's folders.
        root = (std::filesystem::temp_directory_path() / ("zelk-files-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                   .string();
        // A run that died before TearDown may have left a folder under the same name, and its
        // entries would upset the exact counts checked below.
        std::filesystem::remove_all(root);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(storage::CreateFolders(root));
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

TEST_F(FilesTest, WriteReadRoundTripKeepsEveryByte) {
    // The explicit length is needed: built from the bare literal, the string would end at the zero
    // byte and hold only "a". The CR, LF and 0xff bytes would reveal any text translation on the
    // way.
    std::string bytes("a\0b\r\n\xff", 6);
    std::string error;
    ASSERT_TRUE(storage::WriteFileAtomic(Path("f.bin"), bytes, &error)) << error;
    EXPECT_EQ(storage::ReadFile(Path("f.bin")), bytes);
    // Replacing six bytes with none must leave an empty file, which reads as an empty string and
    // not as the "nothing" that a missing file gives.
    ASSERT_TRUE(storage::WriteFileAtomic(Path("f.bin"), "", &error)) << error;
    EXPECT_EQ(storage::ReadFile(Path("f.bin")), std::string());
}

TEST_F(FilesTest, MissingOrFolderReadsAsNothing) {
    EXPECT_FALSE(storage::ReadFile(Path("missing")));
    // On Linux a folder can be opened for reading, so a successful open alone does not prove there
    // is a file to read.
    EXPECT_FALSE(storage::ReadFile(root));
}

// A full disk (simulated with the file-size limit) must leave the previous contents in place.
TEST_F(FilesTest, FailedWriteKeepsPreviousFileAndLeavesNoTemporary) {
    const std::string path = Path("prefs.json");
    ASSERT_TRUE(storage::WriteFileAtomic(path, "old contents"));

    struct sigaction ignore {
    }, previous{};
    // By default SIGXFSZ ends the process when a write passes the file-size limit. Once it is
    // ignored, the write fails with an error instead, which is the path under test.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);

    std::string error;
    // 64 * 1024 = 65536 bytes against a limit of 1024, so the write cannot complete however it is
    // split. The result is only stored here and judged later.
    bool ok = storage::WriteFileAtomic(path, std::string(64 * 1024, 'x'), &error);

    // The limit and the signal handling belong to the whole process, so both are restored before
    // any assertion that could return early or write output to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(storage::ReadFile(path), "old contents");
    auto entries = storage::ListFolder(root);
    ASSERT_TRUE(entries);
    // A single entry shows that no temporary stayed behind, whatever its name would have been.
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "prefs.json");
}

TEST_F(FilesTest, WriteFailsCleanlyWhereNoFileCanGo) {
    // The empty path names nothing, root is a folder standing where the file would go, and the
    // last path lacks its parent folders, which WriteFileAtomic does not create.
    struct Case {
        std::string path;
    } cases[] = {{""}, {root}, {root + "/no/such/folder/file"}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(storage::WriteFileAtomic(c.path, "x", &error)) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
    }
    // Neither the failed write to root nor its clean-up may have removed or replaced the folder.
    EXPECT_TRUE(storage::IsFolder(root));
}

TEST_F(FilesTest, FoldersListDeleteAndExist) {
    ASSERT_TRUE(storage::CreateFolders(Path("b/inner")));
    ASSERT_TRUE(storage::WriteFileAtomic(Path("c.txt"), "c"));
    ASSERT_TRUE(storage::WriteFileAtomic(Path("a.txt"), "a"));
    auto entries = storage::ListFolder(root);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // Entries come sorted by name, with folders among the files: created as b, c.txt, a.txt, they
    // are listed as a.txt, b, c.txt.
    EXPECT_EQ((*entries)[0].name, "a.txt");
    EXPECT_EQ((*entries)[1].name, "b");
    EXPECT_EQ((*entries)[1].kind, storage::EntryKind::Folder);
    EXPECT_EQ((*entries)[2].kind, storage::EntryKind::File);
    EXPECT_FALSE(storage::ListFolder(Path("a.txt")));

    EXPECT_TRUE(storage::DeleteFile(Path("a.txt")));
    EXPECT_TRUE(storage::DeleteFile(Path("a.txt")));  // already gone is fine
    EXPECT_FALSE(storage::Exists(Path("a.txt")));
    EXPECT_FALSE(storage::DeleteFile(Path("b")));  // folders need DeleteFolder
    // b still holds the folder inner, so this has to delete the contents too.
    EXPECT_TRUE(storage::DeleteFolder(Path("b")));
    EXPECT_FALSE(storage::Exists(Path("b/inner")));
}

// Only a regular file within the limit is read; every other thing at the path is the
// "cannot be read" case, told apart from a missing file, and none of them blocks or grows.
TEST_F(FilesTest, OnlyRegularFilesWithinTheLimitAreRead) {
    namespace fs = std::filesystem;
    // Being constexpr, it can be used in the lambdas below without a capture.
    constexpr std::size_t kLimit = 1024;
    struct Case {
        const char* what;
        // Puts one kind of thing at the path; status is what ReadRegularFile must then answer.
        std::function<void(const std::string& path)> place;
        storage::ReadStatus status;
    };
    const std::string target = Path("elsewhere.json");
    ASSERT_TRUE(storage::WriteFileAtomic(target, "{}"));
    const Case cases[] = {
        {"a small file", [](const std::string& p) { storage::WriteFileAtomic(p, "{}"); }, storage::ReadStatus::Read},
        {"exactly the limit", [](const std::string& p) { storage::WriteFileAtomic(p, std::string(kLimit, 'x')); },
         storage::ReadStatus::Read},
        {"nothing", [](const std::string&) {}, storage::ReadStatus::Missing},
        {"one byte over", [](const std::string& p) { storage::WriteFileAtomic(p, std::string(kLimit + 1, 'x')); },
         storage::ReadStatus::Unreadable},
        {"8 GB sparse",
         [](const std::string& p) {
             std::ofstream(p).close();
             // Sets the length without writing data, so a file system with sparse files spends
             // almost no space on it. The ull suffix matters, as 8 << 30 = 8589934592 does not fit
             // an int.
             fs::resize_file(p, 8ull << 30);
         },
         storage::ReadStatus::Unreadable},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, storage::ReadStatus::Unreadable},
        {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, storage::ReadStatus::Unreadable},
        {"a link to an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         storage::ReadStatus::Unreadable},
        {"a link to a good file", [&](const std::string& p) { fs::create_symlink(target, p); }, storage::ReadStatus::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("read-me");
        // Every case uses the same path. For a link, remove_all deletes the link itself, so
        // /dev/zero and the target file are not touched.
        fs::remove_all(path);
        c.place(path);
        // Returning at all is part of the test: a blocking open of a pipe without a writer would
        // hang, and reading /dev/zero to its end would never finish.
        const storage::ReadResult read = storage::ReadRegularFile(path, kLimit);
        EXPECT_EQ(read.status, c.status);
        if (read.status == storage::ReadStatus::Unreadable) {
            EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
            EXPECT_TRUE(read.bytes.empty());
        }
        // Each of these is never read as a file, unlike a passing failure.
        EXPECT_EQ(read.neverReadable, read.status == storage::ReadStatus::Unreadable);
        fs::remove_all(path);
    }
}

// Links placed in the folder beforehand: writes below it neither follow a link standing for
// a folder nor write through a link standing for a file, and a linked file never counts as
// one of the folder's files. The links' targets stay untouched.
TEST_F(FilesTest, WritesBelowAFolderNeverFollowLinksPlacedInIt) {
    namespace fs = std::filesystem;
    // A sibling of root and not below it, so TearDown does not remove it; the test clears it at
    // both ends itself.
    const std::string outside = root + "-outside";
    fs::remove_all(outside);
    ASSERT_TRUE(storage::CreateFolders(outside));
    ASSERT_TRUE(storage::WriteFileAtomic(outside + "/target.txt", "outside"));
    const std::string data = Path("data");
    ASSERT_TRUE(storage::CreateFolders(data));
    fs::create_directory_symlink(outside, data + "/1002");
    fs::create_symlink(outside + "/target.txt", data + "/journal.jsonl");
    fs::create_symlink(outside + "/target.txt", data + "/fresh.png");
    // A real folder with the link one level down, so that checking just the first segment of a
    // path would not be enough.
    ASSERT_TRUE(storage::CreateFolders(data + "/1003"));
    fs::create_directory_symlink(outside, data + "/1003/inner");

    std::string error;
    EXPECT_FALSE(storage::CreateFoldersBelow(data, "1002/sub", &error));
    EXPECT_NE(error.find("1002"), std::string::npos) << error;
    EXPECT_FALSE(storage::WriteFileAtomicBelow(data, "1002/icon.png", "x", &error));
    EXPECT_FALSE(storage::WriteFileAtomicBelow(data, "1003/inner/icon.png", "x", &error));
    // No link is involved here: the ".." alone would climb from data into root.
    EXPECT_FALSE(storage::WriteFileAtomicBelow(data, "../escape.png", "x", &error));
    // An append works on the existing file, so the link is refused. The atomic write to fresh.png
    // further down succeeds, because it puts a new file in the link's place.
    EXPECT_FALSE(storage::AppendToFile(data + "/journal.jsonl", "line\n", &error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    // The link leads to an existing regular file, so a check that followed it would answer true.
    EXPECT_FALSE(storage::IsRegularFileBelow(data, "fresh.png"));
    EXPECT_FALSE(storage::IsRegularFileBelow(data, "1002/target.txt"));

    // A link standing for a file is replaced by the file, not written through.
    ASSERT_TRUE(storage::WriteFileAtomicBelow(data, "fresh.png", "png", &error)) << error;
    EXPECT_TRUE(storage::IsRegularFileBelow(data, "fresh.png"));
    EXPECT_EQ(storage::ReadFile(data + "/fresh.png"), "png");
    // Real folders are created and written as usual.
    ASSERT_TRUE(storage::CreateFoldersBelow(data, "1004/a", &error)) << error;
    ASSERT_TRUE(storage::WriteFileAtomicBelow(data, "1004/a/icon.png", "icon", &error)) << error;
    EXPECT_TRUE(storage::IsRegularFileBelow(data, "1004/a/icon.png"));

    auto entries = storage::ListFolder(data);
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->front().name, "1002");
    EXPECT_EQ(entries->front().kind, storage::EntryKind::Link);

    EXPECT_EQ(storage::ReadFile(outside + "/target.txt"), "outside");
    // Just target.txt: the refused calls left no sub, no icon.png and no temporary in the linked
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    fs::remove_all(outside);
}

TEST_F(FilesTest, LeftoverTemporariesOfOneFileAreRemoved) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(storage::WriteFileAtomic(Path("prefs.json"), "{}"));
    ASSERT_TRUE(storage::WriteFileAtomic(Path("prefs.json.tmp-12-0"), "{\"half"));
    // The same suffix on another file's name: clean-up for prefs.json must leave it alone.
    ASSERT_TRUE(storage::WriteFileAtomic(Path("other.json.tmp-12-0"), "other's"));
    storage::RemoveLeftoverTemporaries(Path("prefs.json"));
    EXPECT_FALSE(storage::Exists(Path("prefs.json.tmp-12-0")));
    EXPECT_TRUE(storage::Exists(Path("prefs.json")));
    EXPECT_TRUE(storage::Exists(Path("other.json.tmp-12-0")));
}

}  // namespace
