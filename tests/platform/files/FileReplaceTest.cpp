#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/inotify.h>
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

// The names of the pending files in the folder.
std::vector<std::string> PendingFiles(const fs::path& folder) {
    std::vector<std::string> pending;
    for (const std::string& name : test::EntryNames(folder))
        if (name.rfind(".qel-", 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
            pending.push_back(name);
    return pending;
}

// The bits a new file gets from the process's umask.
unsigned int DefaultBits() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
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

TEST_F(FileReplace, NewContentIsPrivateUntilCompleteAndThenTakesItsBits) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        int old;              // the old file's bits; -1 for a new file
        int source;           // a copy's source bits; -1 for a replacement
        unsigned int umask;   // the process's
        unsigned int bits;    // the file's after the save
    } const cases[] = {
        {"private", 0600, -1, 022, 0600},
        {"group", 0640, -1, 022, 0640},
        {"set-user", 04755, -1, 022, 04755},
        {"new", -1, -1, 022, 0644},
        {"new-strict", -1, -1, 077, 0600},
        {"copy-private", -1, 0600, 022, 0600},
        {"copy-over-open", 0644, 0640, 022, 0640},
        {"copy-open", -1, 0666, 077, 0666},  // the source's bits, whatever the umask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_folder.Path() / c.name;
        const std::string target = (folder / "target.bin").string();
        const std::string source = Path(std::string(c.name) + ".source");
        fs::create_directory(folder);
        // Another user's file where the tests run as root: it keeps its owner.
        const uid_t owner = root && c.old >= 0 ? static_cast<uid_t>(test::kFirstUser) : ::geteuid();
        if (c.old >= 0) {
            test::WriteFile(target, "old");
            ASSERT_EQ(::chown(target.c_str(), owner, static_cast<gid_t>(-1)), 0);
            ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.old)), 0);
        }
        if (c.source >= 0) {
            test::WriteFile(source, "new");
            ASSERT_EQ(::chmod(source.c_str(), static_cast<mode_t>(c.source)), 0);
        }
        const int saved = test::RunInChild([&] {
            ::umask(static_cast<mode_t>(c.umask));
            if (c.source >= 0) return files::CopyFileContent(source, target) ? 1 : 0;
            return files::ReplaceFile(target, [&](files::CFileOutput& output) {
                       // While the content is written, nobody else may open the new file.
                       for (const std::string& pending : PendingFiles(folder))
                           if (ModeOf((folder / pending).string()) & 077) return false;
                       return output.Write("new", 3);
                   })
                       ? 1
                       : 0;
        });
        EXPECT_EQ(saved, 1);
        struct stat status;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.bits);
        EXPECT_EQ(status.st_uid, owner);
        EXPECT_EQ(test::ReadFile(target), "new");
        EXPECT_EQ(test::EntryNames(folder), std::vector<std::string>{"target.bin"});
    }
}

TEST_F(FileReplace, APendingFileWhoseWriterIsGoneIsRemovedByTheNextSaveInItsFolder) {
    // A save killed part-way leaves its pending file.
    const int killed = test::RunInChild([&] {
        files::ReplaceFile(Path("killed.bin"), [](files::CFileOutput& output) {
            output.Write("half", 4);
            ::raise(SIGKILL);
            return true;
        });
        return 0;
    });
    ASSERT_EQ(killed, 128 + SIGKILL);
    const std::vector<std::string> stale = PendingFiles(m_folder.Path());
    ASSERT_EQ(stale.size(), 1u);

    // A writer of another process still at work, told when to go on through a pipe.
    int ready[2], proceed[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const pid_t writer = test::StartChild([&] {
        files::CPendingFile pending;
        char signal = 'r';
        if (!pending.Create(m_folder.String()) || !pending.Write("live", 4) || ::write(ready[1], &signal, 1) != 1 ||
            ::read(proceed[0], &signal, 1) != 1)
            return 2;
        return pending.Commit(Path("live.bin")) ? 0 : 1;
    });
    ASSERT_GT(writer, 0);
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);

    // What only looks like a pending file stays, as does what is no regular file.
    std::vector<std::string> kept = {".qel-0123456789abcdef.saving", ".qel-0123456789abcde.part",
                                     ".qel-0123456789abcdeg.part", "0123456789abcdef.part"};
    for (const std::string& name : kept) test::WriteFile(Path(name), "keep");
    fs::create_directory(Path(".qel-00000000000000ff.part"));
    fs::create_symlink(Path("next.bin"), Path(".qel-00000000000000fe.part"));
    kept.insert(kept.end(), {".qel-00000000000000ff.part", ".qel-00000000000000fe.part"});

    ASSERT_TRUE(files::ReplaceFile(Path("next.bin"), "next", 4));
    EXPECT_FALSE(fs::exists(Path(stale[0])));
    EXPECT_FALSE(fs::exists(Path("killed.bin")));
    // Left: the live writer's, the folder, the link and the two names with a wrong digit count
    // or a letter that is no hexadecimal digit.
    EXPECT_EQ(PendingFiles(m_folder.Path()).size(), 5u);

    ASSERT_EQ(::write(proceed[1], &signal, 1), 1);
    EXPECT_EQ(test::WaitForChild(writer), 0);
    for (const int fd : {ready[0], ready[1], proceed[0], proceed[1]}) ::close(fd);
    EXPECT_EQ(test::ReadFile(Path("live.bin")), "live");
    EXPECT_EQ(test::ReadFile(Path("next.bin")), "next");
    kept.insert(kept.end(), {"live.bin", "next.bin"});
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::EntryNames(m_folder.Path()), kept);
}

TEST_F(FileReplace, SavesAtOnceInOneFolderNeverRemoveEachOthersPendingFiles) {
    using Clock = std::chrono::steady_clock;
    const test::CTempFolder base(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(1);
    // Each writer cleans the folder as it makes its pending file while the others write theirs.
    std::vector<pid_t> writers;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        writers.push_back(test::StartChild([&] {
            const std::string target = base / name;
            while (Clock::now() < end)
                if (!files::ReplaceFile(target, name, 5)) return 1;
            return 0;
        }));
        ASSERT_GT(writers.back(), 0);
    }
    for (const pid_t writer : writers) EXPECT_EQ(test::WaitForChild(writer), 0);
    EXPECT_EQ(test::EntryNames(base.Path()), (std::vector<std::string>{"a.bin", "b.bin", "c.bin"}));
}

TEST_F(FileReplace, APublishedFileReplacesWhatStandsUnderItsNameAndFollowsNothing) {
    test::WriteFile(Path("victim.txt"), "keep me");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;  // what stands under the name first
        bool published;
    } const cases[] = {
        {"free", [](const std::string&) {}, true},
        {"link", [&](const std::string& at) { fs::create_symlink(Path("victim.txt"), at); }, true},
        {"dangling", [&](const std::string& at) { fs::create_symlink(Path("absent.txt"), at); }, true},
        {"old file", [](const std::string& at) { test::WriteFile(at, "old"); }, true},
        {"folder", [](const std::string& at) { fs::create_directory(at); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_folder.Path() / c.name;
        const std::string copy = (folder / "copy.png").string();
        fs::create_directory(folder);
        c.plant(copy);
        EXPECT_EQ(files::PublishFile(copy, "new", 3), c.published);
        EXPECT_EQ(test::EntryNames(folder), std::vector<std::string>{"copy.png"});
        if (!c.published) continue;
        EXPECT_FALSE(fs::is_symlink(copy));
        EXPECT_EQ(test::ReadFile(copy), "new");
        EXPECT_EQ(ModeOf(copy), DefaultBits());
    }
    EXPECT_EQ(test::ReadFile(Path("victim.txt")), "keep me");
    EXPECT_FALSE(fs::exists(Path("absent.txt")));

    // Another user's file or link under the name in a shared folder keeps it.
    if (::geteuid() != 0) return;
    const std::string shared = Path("shared");
    test::MakeSharedFolder(shared);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "another user's link" : "another user's file");
        const std::string copy = shared + "/copy.png";
        fs::remove(copy);
        if (link)
            fs::create_symlink(Path("victim.txt"), copy);
        else
            test::WriteFile(copy, "theirs");
        ASSERT_EQ(::lchown(copy.c_str(), test::kSecondUser, test::kSecondUser), 0);
        EXPECT_EQ(test::RunInChild([&] { return files::PublishFile(copy, "new", 3) ? 1 : 0; },
                                   test::AsUser(test::kFirstUser)),
                  0);
        EXPECT_EQ(fs::is_symlink(copy), link);
        EXPECT_EQ(test::ReadFile(copy), link ? "keep me" : "theirs");
        EXPECT_EQ(test::EntryNames(shared), std::vector<std::string>{"copy.png"});
    }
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

TEST_F(FileReplace, AnotherUserNeverOpensThePendingFileOfAPrivateFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as two users";
    using Clock = std::chrono::steady_clock;
    // On a memory file system where there is one, so that flushing costs nothing and the
    // saves follow each other fast.
    const test::CTempFolder base(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
    const std::string shared = base / "shared";
    test::MakeSharedFolder(shared);
    const std::string target = shared + "/private.bin";
    const std::string done = shared + "/done";
    // The private file is there before the other user watches, so only the saves' own new
    // files appear while it does.
    test::WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::chown(target.c_str(), test::kFirstUser, test::kFirstUser), 0);
    // The other user watches the folder and opens every new file the moment it appears. An
    // event without a name (the queue overflowed while the watcher was not running) names no
    // file; the watcher waits a bounded time, and ends once the saves are done, also when
    // that event was lost.
    const pid_t other = test::StartChild(
        [&] {
            const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            if (watch < 0 || ::inotify_add_watch(watch, shared.c_str(), IN_CREATE) < 0) return 2;
            alignas(inotify_event) char events[4096];
            for (const Clock::time_point end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
                pollfd ready{watch, POLLIN, 0};
                if (::poll(&ready, 1, 100) <= 0) {
                    if (fs::exists(done)) return 0;
                    continue;
                }
                const ssize_t size = ::read(watch, events, sizeof events);
                for (ssize_t at = 0; at < size;) {
                    const inotify_event* event = reinterpret_cast<const inotify_event*>(events + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if (event->len == 0) continue;
                    const std::string name = event->name;
                    if (name == "done") return 0;
                    if (::open((shared + "/" + name).c_str(), O_RDONLY | O_NONBLOCK) >= 0) return 1;
                }
            }
            return 3;
        },
        test::AsUser(test::kSecondUser));
    ASSERT_GT(other, 0);
    const int saves = test::RunInChild(
        [&] {
            ::usleep(100000);  // the watch is set
            bool saved = true;
            for (const Clock::time_point stop = Clock::now() + std::chrono::seconds(2); saved && Clock::now() < stop;)
                saved = files::ReplaceFile(target, "secret", 6);
            test::WriteFile(done, "");
            return saved ? 0 : 1;
        },
        test::AsUser(test::kFirstUser));
    const int watcher = test::WaitForChild(other);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(watcher, 0) << "1: the other user opened a pending file";
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, static_cast<uid_t>(test::kFirstUser));
    EXPECT_EQ(test::ReadFile(target), "secret");
    EXPECT_EQ(test::EntryNames(shared), (std::vector<std::string>{"done", "private.bin"}));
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

// The bytes this process has read from files so far, as the kernel counts them.
long long BytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

TEST_F(FileReplace, AFileOverTheReadsLimitIsRefusedBeforeAnyOfItIsRead) {
    struct Case {
        unsigned long long size;  // of a sparse file
        std::size_t limit;
        bool read;
    } const cases[] = {
        {1000, 1000, true},
        {100000, 1000, false},
        {3ull << 30, static_cast<std::size_t>(INT_MAX), false},  // an image file as large as 3 GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = Path("sparse.bin");
        test::WriteFile(path, "");
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        std::string bytes;
        const long long before = BytesRead();
        EXPECT_EQ(files::ReadWholeFile(path, bytes, c.limit), c.read);
        const long long read = BytesRead() - before;
        EXPECT_EQ(bytes.size(), c.read ? c.size : 0u);
        // Reading the kernel's count itself costs a few hundred bytes.
        if (!c.read) {
            EXPECT_LT(read, 4096) << "read before refusing";
        }
    }
}

}  // namespace
}  // namespace qel
