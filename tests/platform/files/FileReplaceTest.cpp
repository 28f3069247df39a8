#include <cstdio>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qelfiles/FileRead.h>
#include <qelfiles/FileReplace.h>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;

unsigned int ModeOf(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class FileReplace : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_folder / name; }
    test::CTempFolder m_folder;
};

TEST_F(FileReplace, NewAndExistingFilesGetTheWholeContentAndNothingIsLeftBeside) {
    // A new file, and a longer old one replaced whole; a 255-byte name is taken too.
    const std::string longName(255, 'n');
    for (const std::string& name : {std::string("new.bin"), std::string("old.bin"), longName}) {
        SCOPED_TRACE(name.substr(0, 10));
        if (name == "old.bin") test::WriteFile(Path(name), std::string(5000, 'o'));
        ASSERT_TRUE(files::ReplaceFile(Path(name), "content", 7));
        EXPECT_EQ(test::ReadFile(Path(name)), "content");
    }
    EXPECT_EQ(test::EntryCount(m_folder.Path()), 3);

    // An existing file keeps its permission bits.
    ::chmod(Path("old.bin").c_str(), 0600);
    ASSERT_TRUE(files::ReplaceFile(Path("old.bin"), "again", 5));
    EXPECT_EQ(ModeOf(Path("old.bin")), 0600u);
    EXPECT_EQ(test::ReadFile(Path("old.bin")), "again");
}

TEST_F(FileReplace, ALinkIsFollowedAndStaysALink) {
    test::WriteFile(Path("real/target.bin"), "old");
    fs::create_symlink("real/target.bin", Path("link.bin"));
    fs::create_symlink("link.bin", Path("link2.bin"));
    fs::create_symlink("real/absent.bin", Path("dangling.bin"));

    ASSERT_TRUE(files::ReplaceFile(Path("link2.bin"), "new", 3));
    EXPECT_TRUE(fs::is_symlink(Path("link.bin")));
    EXPECT_TRUE(fs::is_symlink(Path("link2.bin")));
    EXPECT_EQ(test::ReadFile(Path("real/target.bin")), "new");

    // A link to nothing yet: the file it names is made.
    ASSERT_TRUE(files::ReplaceFile(Path("dangling.bin"), "made", 4));
    EXPECT_TRUE(fs::is_symlink(Path("dangling.bin")));
    EXPECT_EQ(test::ReadFile(Path("real/absent.bin")), "made");
    EXPECT_EQ(test::EntryCount(m_folder.Path() / "real"), 2);

    // A loop of links is no file to write.
    fs::create_symlink("loop.bin", Path("loop.bin"));
    EXPECT_FALSE(files::ReplaceFile(Path("loop.bin"), "x", 1));
}

TEST_F(FileReplace, WhatIsNoRegularFileIsNeverReplacedByOne) {
    fs::create_symlink("/dev/null", Path("null"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    struct Case {
        const char* target;
        bool written;
    } const cases[] = {
        {"/dev/null", true},  // a device is written in place
        {"null", true},       // and through a link
        {"/dev/full", false}, // a full device reports the failure
        {"pipe", false},      // a pipe without a reader is refused at once
        {"folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string target = c.target[0] == '/' ? std::string(c.target) : Path(c.target);
        EXPECT_EQ(files::ReplaceFile(target, "data", 4), c.written);
    }
    EXPECT_TRUE(fs::is_symlink(Path("null")));
    EXPECT_EQ(fs::status(Path("pipe")).type(), fs::fifo_file);
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_EQ(test::EntryCount(m_folder.Path()), 3);
}

TEST_F(FileReplace, AFailedWriteKeepsTheOldFileAndLeavesNothing) {
    test::WriteFile(Path("keep.bin"), "old content");
    const std::string big(4096, 'b');
    test::ChildLimits limits;
    limits.fileSize = 1000;
    const int result = test::RunInChild(
        [&] { return files::ReplaceFile(Path("keep.bin"), big.data(), big.size()) ? 1 : 0; }, limits);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(test::ReadFile(Path("keep.bin")), "old content");
    EXPECT_EQ(test::EntryCount(m_folder.Path()), 1);

    // A writer that gives up part-way is a failure too.
    EXPECT_FALSE(files::ReplaceFile(Path("keep.bin"), [](files::CFileOutput& out) {
        out.Write("half", 4);
        return false;
    }));
    EXPECT_EQ(test::ReadFile(Path("keep.bin")), "old content");
    EXPECT_EQ(test::EntryCount(m_folder.Path()), 1);
}

TEST_F(FileReplace, AFileSystemWithoutRoomForANewFileLeavesTheOldFileAlone) {
    // A small file system of the child's own, mounted in a mount namespace that ends with
    // the child, whose inodes are used up: no new file can be made beside the target, and
    // writing the target in place instead would lose its content part-way on a full disk.
    const std::string mount = Path("small");
    fs::create_directory(mount);
    const int result = test::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "nr_inodes=8,size=1m") != 0)
            return 77;
        const std::string target = mount + "/keep.bin";
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (!file || std::fputs("old", file) < 0 || std::fclose(file) != 0) return 2;
        for (int i = 0; i < 64; ++i) {
            std::FILE* filler = std::fopen((mount + "/filler" + std::to_string(i)).c_str(), "wb");
            if (!filler) break;
            std::fclose(filler);
        }
        const bool replaced = files::ReplaceFile(target, "new content", 11);
        std::string left;
        files::ReadWholeFile(target, left);
        return !replaced && left == "old" ? 0 : 1;
    });
    if (result == 77) GTEST_SKIP() << "no file system of the test's own can be mounted here (needs root)";
    EXPECT_EQ(result, 0);
}

// Read-only cases as a user without rights: the test's own user, or "nobody" when the
// tests run as root (whose rights would pass every check).
class FileReplaceRights : public FileReplace {
protected:
    void SetUp() override {
        if (::geteuid() == 0) {
            m_user = test::OtherUserForRoot();
            if (m_user < 0) GTEST_SKIP() << "running as root without a user \"nobody\" to test rights with";
            ::chmod(m_folder.Path().c_str(), 0755);
        }
    }
    // Runs the body as the user the rights apply to.
    int AsUser(const std::function<int()>& body) {
        test::ChildLimits limits;
        limits.userId = m_user;
        return test::RunInChild(body, limits);
    }
    long m_user = -1;
};

TEST_F(FileReplaceRights, AReadOnlyFileIsRefusedAndAReadOnlyFolderIsWrittenInPlace) {
    test::WriteFile(Path("readonly.bin"), "old");
    ::chmod(Path("readonly.bin").c_str(), 0444);
    test::WriteFile(Path("sealed/writable.bin"), "old");
    ::chmod(Path("sealed/writable.bin").c_str(), 0666);
    ::chmod(Path("sealed").c_str(), 0555);
    if (m_user >= 0) ::chown(Path("sealed/writable.bin").c_str(), static_cast<uid_t>(m_user), static_cast<gid_t>(-1));

    EXPECT_EQ(AsUser([&] { return files::ReplaceFile(Path("readonly.bin"), "new", 3) ? 1 : 0; }), 0);
    EXPECT_EQ(test::ReadFile(Path("readonly.bin")), "old");
    // No new file can be made beside it, but the file itself may be written.
    EXPECT_EQ(AsUser([&] { return files::ReplaceFile(Path("sealed/writable.bin"), "new!", 4) ? 1 : 0; }), 1);
    EXPECT_EQ(test::ReadFile(Path("sealed/writable.bin")), "new!");
    // Nor a new file where the folder takes none.
    EXPECT_EQ(AsUser([&] { return files::ReplaceFile(Path("sealed/absent.bin"), "x", 1) ? 1 : 0; }), 0);
    ::chmod(Path("sealed").c_str(), 0755);
    EXPECT_EQ(test::EntryCount(m_folder.Path() / "sealed"), 1);
}

TEST_F(FileReplace, CopiesCrossFileSystemsAndKeepTheOldCopyOnFailure) {
    test::WriteFile(Path("source.bin"), std::string(200000, 's'));
    const fs::path other = test::OtherFileSystemThan(m_folder.String());
    if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    test::CTempFolder guard;  // a unique name in the other folder
    const std::string target = (other / guard.Path().filename()).string();
    ASSERT_TRUE(files::CopyFileContent(Path("source.bin"), target));
    EXPECT_EQ(test::ReadFile(target), std::string(200000, 's'));

    // A copy that fails part-way keeps the earlier copy and leaves nothing beside it.
    test::WriteFile(Path("source.bin"), std::string(300000, 't'));
    test::ChildLimits limits;
    limits.fileSize = 100000;
    EXPECT_EQ(test::RunInChild([&] { return files::CopyFileContent(Path("source.bin"), target) ? 1 : 0; }, limits), 0);
    EXPECT_EQ(test::ReadFile(target), std::string(200000, 's'));
    fs::remove(target);
    for (fs::directory_iterator it(other), end; it != end; ++it)
        EXPECT_NE(it->path().filename().string().rfind(".qel-", 0), 0u) << it->path();

    // A source that is no regular file copies nothing.
    EXPECT_FALSE(files::CopyFileContent("/dev/zero", Path("zero.bin")));
    EXPECT_FALSE(fs::exists(Path("zero.bin")));
}

TEST_F(FileReplace, WholeFilesAreReadOrRefusedWithoutExceptions) {
    test::WriteFile(Path("text.txt"), "abc");
    test::MakeUnreadable(Path("unreadable"));
    std::string bytes = "left";
    EXPECT_TRUE(files::ReadWholeFile(Path("text.txt"), bytes));
    EXPECT_EQ(bytes, "abc");
    for (const std::string& path : {Path("unreadable"), Path("missing"), m_folder.String(), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        bytes = "left";
        EXPECT_FALSE(files::ReadWholeFile(path, bytes));
        EXPECT_TRUE(bytes.empty());
    }
    // Beyond the limit.
    EXPECT_FALSE(files::ReadWholeFile(Path("text.txt"), bytes, 2));
    EXPECT_TRUE(files::ReadWholeFile(Path("text.txt"), bytes, 3));
}

}  // namespace
}  // namespace qel
