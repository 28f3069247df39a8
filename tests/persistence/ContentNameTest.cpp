/*
 * Checks that SHA-1 names of content come out the same by each route: data in memory, a file, or
 * pieces and streams fed to CSha1. The results are held against fixed digests, against the sha1sum
 * tool and against one another. A file that can't be used gives an empty string as its name, so
 * tests compare with "" for failure. The last test ties the path of a temporary file to the same
 * digest.
 */
#include <iostream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "persistence/ContentName.h"
#include "persistence/OutsideTools.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using test::CTempFolder;
using test::RandomBytes;

TEST(ContentName, GivesTheStandardDigests) {
    const struct {
        // A std::string and not a plain pointer, since one message has a zero byte inside: its
        // length of 3 has to reach the hash, or only "a" would be hashed.
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sha1HexOfData(c.message.data(), static_cast<unsigned int>(c.message.size())), c.digest)
            << "message of " << c.message.size() << " bytes";
        CSha1 sha1;
        sha1.Update(c.message);
        EXPECT_EQ(sha1.Final(), c.digest);
    }
}

// Sizes around the 64-byte block and its 56-byte padding limit, and one of many blocks.
TEST(ContentName, FilesAgreeWithSha1sum) {
    CTempFolder folder;
    // Padding adds one byte and an 8-byte length: 55 + 9 = 64 still fits one block, 56 needs a
    // second; 119 and 120 repeat this one block later. 200003 is 3125 full blocks and 3 bytes.
    for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 200003u}) {
        const std::string path = folder / ("data" + std::to_string(size));
        const std::string bytes = RandomBytes(size, static_cast<unsigned int>(size));
        test::WriteFile(path, bytes);
        const std::string expected = test::Sha1Sum(path);
        // Has to stop the test: an empty result from the tool would equal the empty name that an
        // unreadable file gets.
        ASSERT_EQ(expected.size(), 40u) << "sha1sum did not run";
        EXPECT_EQ(Sha1HexOfFile(path), expected) << size << " bytes";
        EXPECT_EQ(Sha1HexOfData(bytes.data(), static_cast<unsigned int>(bytes.size())), expected) << size << " bytes";
    }
}

TEST(ContentName, FileThatCannotBeReadHasNoName) {
    CTempFolder folder;
    EXPECT_EQ(Sha1HexOfFile(folder / "missing.png"), "");
    EXPECT_EQ(Sha1HexOfFile(""), "");
    // A folder opens like a file on some systems but reads nothing.
    EXPECT_EQ(Sha1HexOfFile(folder.String()), "");
}

// Only a regular file of the user's, reached without a link, is named; whatever else stands
// under a path gives no name, and a pipe is not waited on.
TEST(ContentName, OwnFilesOnly) {
    namespace fs = boost::filesystem;
    CTempFolder folder;
    const std::string bytes = RandomBytes(70000, 5);
    test::WriteFile(folder / "own", bytes);
    const std::string name = Sha1HexOfData(bytes.data(), static_cast<unsigned int>(bytes.size()));
    fs::create_symlink(folder / "own", folder / "link");
    fs::create_directory(folder / "folder");
    // Nothing opens the pipe for writing, so a blocking open for reading would hang the test here
    // instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const long other = test::OtherUserForRoot();
    if (other >= 0) {
        test::WriteFile(folder / "other", bytes);
        // A group of -1 leaves the group as it is; only the owner changes.
        ASSERT_EQ(::chown((folder / "other").c_str(), static_cast<uid_t>(other), static_cast<gid_t>(-1)), 0);
    }
    const struct {
        const char* path;
        bool named;
    } cases[] = {
        {"own", true}, {"link", false}, {"folder", false}, {"pipe", false}, {"missing", false}, {"other", false},
    };
    for (const auto& c : cases) {
        if (std::string(c.path) == "other" && other < 0) {
            std::cout << "[   INFO   ] another user's file is tried only when the tests run as root\n";
            continue;
        }
        EXPECT_EQ(Sha1HexOfOwnFile(folder / c.path), c.named ? name : "") << c.path;
    }
}

TEST(ContentName, FinalStartsOverAndStreamsMatchStrings) {
    const std::string bytes = RandomBytes(5000, 7);
    CSha1 sha1;
    // 100 bytes are one block and 36 bytes, so the second call has to go on inside a partly filled
    // block.
    sha1.Update(bytes.substr(0, 100));
    sha1.Update(bytes.substr(100));
    const std::string whole = sha1.Final();
    EXPECT_EQ(whole, Sha1HexOfData(bytes.data(), static_cast<unsigned int>(bytes.size())));

    std::istringstream stream(bytes);
    sha1.Update(stream);
    EXPECT_EQ(sha1.Final(), whole);
    // With nothing added since the last Final, the result is the digest of the empty message, so
    // no earlier bytes were kept.
    EXPECT_EQ(sha1.Final(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(ContentName, TemporaryFileIsNamedByContentInTheTemporaryFolder) {
    const std::string bytes = "image bytes";
    const std::string name = Sha1HexOfData(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_EQ(TempFilePathForData(bytes.data(), static_cast<unsigned int>(bytes.size())), platform::TempFolder() + name);
    EXPECT_EQ(TempImageFolder(), platform::TempFolder());
}

}  // namespace
}  // namespace qel
