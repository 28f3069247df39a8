/*
 * Checks how texture files are copied into a folder and fingerprinted, by running the helper on
 * real files and comparing what it returns with what lies on disk afterwards. The fixture starts a
 * root folder holding a sample texture, reads that file's bytes once as the reference, and gives
 * each test a fresh target folder. The return value alone often cannot tell a copy from a refusal,
 * so the tests also look at the folder's entries, the file's bytes or the captured log. Digests
 * are compared with those of the system's sha1sum. One test uses no fixture, because it runs the
 * helper without a manager.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CAppearanceTextureHelper.h"
#include "platform/Paths.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using test::Wide;

namespace fs = boost::filesystem;

// The digest that the system's own sha1sum gives for the file.
std::string Sha1Sum(const std::string& path) {
    std::string digest;
    FILE* pipe = popen(("sha1sum '" + path + "'").c_str(), "r");
    if (!pipe) return digest;
    // Room for 127 characters: a long path may be cut off, but the 40 characters of the digest
    // come first on the line.
    char buffer[128] = {};
    // When sha1sum fails it prints nothing to the pipe, fgets gives null and the digest stays
    // empty.
    if (std::fgets(buffer, sizeof buffer, pipe)) digest = std::string(buffer).substr(0, 40);
    pclose(pipe);
    return digest;
}

class TextureHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.Start();
        wood = root.folder / "Textures/wood.png";
        woodBytes = test::ReadFile(wood);
        // An empty reference would let an empty copy pass as equal to its source, so the test
        // stops here instead.
        ASSERT_FALSE(woodBytes.empty());
    }

    // The destination of a copy as the helper names it.
    std::string InTarget(const std::string& name) const {
        // The renaming tests compare this text with the returned path character by character, so
        // it must be joined the same way as in the helper.
        return platform::JoinNative(target.String(), name);
    }

    // A directory is listed in no fixed order, so comparing the result with a literal list is
    // reliable only while at most one entry is expected.
    std::vector<std::string> TargetEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target.Path())) names.push_back(entry.path().filename().string());
        return names;
    }

    test::CStartedRoot root;
    test::CTempFolder target;
    std::string wood;
    std::string woodBytes;
};

TEST_F(TextureHelperTest, CopiesUnderTheBareNameOfTheSource) {
    struct Case {
        std::string source;
        std::string result;
        bool copied;
    };
    const std::vector<Case> cases = {
        {"wood.png", "wood.png", true},        // resolved through the texture library folder
        {wood, "wood.png", true},              // a full path resolves to itself
        {"a/b\\wood.png", "wood.png", false},  // the last separator counts, "\" after "/"...
        {"a\\b/wood.png", "wood.png", false},  // ...and "/" after "\"
        {"missing.png", "missing.png", false}, // resolves to no file: nothing to copy
        {"", "", false},                       // empty source: returned as it is
    };
    CAppearanceTextureHelper helper(&root.manager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Each case starts from an empty folder. Without this, the copy made by the first case
        // would still be there in the cases that expect none.
        fs::remove_all(target.Path());
        fs::create_directory(target.Path());
        // The bare name comes back whether or not a file was copied: "a/b\wood.png" gives
        // "wood.png" although the folder stays empty. Only the entries checked next show the
        // difference.
        EXPECT_EQ(helper.CopyTextureToPath(Wide(c.source), Wide(target.String()), false), Wide(c.result));
        EXPECT_EQ(TargetEntries(), c.copied ? std::vector<std::string>{"wood.png"} : std::vector<std::string>{});
        if (c.copied) {
            EXPECT_EQ(test::ReadFile(InTarget("wood.png")), woodBytes);
        }
    }
    // An empty folder: the source comes back and nothing is copied anywhere.
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", L"", true), L"wood.png");
    // Joining an empty folder with the name could give a path in the working directory or one at
    // the root, so both places are checked.
    EXPECT_FALSE(fs::exists(fs::current_path() / "wood.png"));
    EXPECT_FALSE(fs::exists("/wood.png"));
}

TEST_F(TextureHelperTest, OverwriteDecidesWhetherAnExistingFileIsReplaced) {
    CAppearanceTextureHelper helper(&root.manager);
    test::WriteFile(InTarget("wood.png"), "old");
    // Refusing to overwrite returns the same name as a finished copy, so the content is what tells
    // the two calls apart.
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", Wide(target.String()), false), L"wood.png");
    EXPECT_EQ(test::ReadFile(InTarget("wood.png")), "old");
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", Wide(target.String()), true), L"wood.png");
    EXPECT_EQ(test::ReadFile(InTarget("wood.png")), woodBytes);

    // A source that resolves to the destination itself is left alone, not copied onto itself.
    test::CLogCapture log;
    // This is the folder in which "wood.png" is found, so source and destination are one file even
    // though overwriting is allowed.
    const std::string textures = root.folder / "Textures";
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", Wide(textures), true), L"wood.png");
    EXPECT_EQ(test::ReadFile(wood), woodBytes);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TextureHelperTest, RenamedCopiesReturnTheirDestination) {
    CAppearanceTextureHelper helper(&root.manager);
    const std::wstring folder = Wide(target.String());
    const std::wstring destination = Wide(InTarget("oak.png"));
    // Unlike the plain copy, which returns a bare name, this one returns the whole destination
    // path.
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"wood.png", folder, L"oak.png", false), destination);
    EXPECT_EQ(test::ReadFile(InTarget("oak.png")), woodBytes);
    EXPECT_EQ(TargetEntries(), std::vector<std::string>{"oak.png"});

    // Also when nothing had to be copied.
    test::WriteFile(InTarget("oak.png"), "old");
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"wood.png", folder, L"oak.png", false), destination);
    EXPECT_EQ(test::ReadFile(InTarget("oak.png")), "old");
    // A missing source still yields the destination path, so the result does not prove that a file
    // exists there. Only an empty source or an empty folder gives the source back.
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"missing.png", folder, L"elm.png", false), Wide(InTarget("elm.png")));
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"", folder, L"elm.png", false), L"");
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"wood.png", L"", L"elm.png", false), L"wood.png");
}

TEST_F(TextureHelperTest, AFailedCopyIsLoggedOnceAndGivesTheSource) {
    CAppearanceTextureHelper helper(&root.manager);
    const std::wstring missingFolder = Wide(target / "no/such/folder");
    test::CLogCapture log;
    // Here the source is already a bare name, so failure returns the same text as success, and the
    // log is the only sign of it. The next call passes a full path and gets that full path back.
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", missingFolder, false), L"wood.png");
    EXPECT_EQ(helper.CopyTextureToPathAndRename(Wide(wood), missingFolder, L"oak.png", true), Wide(wood));
    ASSERT_EQ(log.Messages().size(), 2u);
    for (const auto& message : log.Messages()) {
        EXPECT_EQ(message.first.rfind("boost::filesystem::copy_file error", 0), 0u) << message.first;
        // The message must go on after the fixed prefix, so that the reason for the failure is not
        // lost.
        EXPECT_GT(message.first.size(), std::string("boost::filesystem::copy_file error").size());
        EXPECT_EQ(message.second, CLogManager::LOG_ERROR);
    }
}

TEST_F(TextureHelperTest, FingerprintIsTheSha1OfTheResolvedFile) {
    CAppearanceTextureHelper helper(&root.manager);
    const std::string abc = target / "abc.bin";
    test::WriteFile(abc, "abc");
    EXPECT_EQ(helper.ParserTextureFileToSha(Wide(abc)), L"a9993e364706816aba3e25717850c26c9cd0d89d");
    // The outside tool is held to the same known digest before it serves as the reference for the
    // sample texture below.
    EXPECT_EQ(Wide(Sha1Sum(abc)), L"a9993e364706816aba3e25717850c26c9cd0d89d");

    const std::string woodSum = Sha1Sum(wood);
    // Both sides give an empty text on failure. Without this check, two failures would compare as
    // equal.
    ASSERT_EQ(woodSum.size(), 40u);
    EXPECT_EQ(helper.ParserTextureFileToSha(L"wood.png"), Wide(woodSum));
    EXPECT_EQ(helper.ParserTextureFileToSha(L"missing.png"), L"");
    EXPECT_EQ(helper.ParserTextureFileToSha(L""), L"");
}

TEST(TextureHelperWithoutManagerTest, RefusesEverything) {
    test::CTempFolder target;
    // With a null manager even a resolvable name is refused: the copies return their source, the
    // fingerprint is empty and the target folder stays empty.
    CAppearanceTextureHelper helper(nullptr);
    EXPECT_EQ(helper.CopyTextureToPath(L"wood.png", Wide(target.String()), true), L"wood.png");
    EXPECT_EQ(helper.CopyTextureToPathAndRename(L"wood.png", Wide(target.String()), L"oak.png", true), L"wood.png");
    EXPECT_EQ(helper.ParserTextureFileToSha(L"wood.png"), L"");
    EXPECT_TRUE(fs::is_empty(target.Path()));
}

TEST_F(TextureHelperTest, CopiesIntoAFolderOnAnotherFileSystem) {
    // A rename or a hard link cannot cross file systems, so the bytes have to be written anew on
    // the other side.
    const std::string other = test::OtherFileSystemThan(root.folder.String());
    if (other.empty()) GTEST_SKIP() << "no second file system at /dev/shm";
    const fs::path folder = fs::path(other) / target.Path().filename();
    fs::create_directory(folder);
    CAppearanceTextureHelper helper(&root.manager);
    EXPECT_EQ(helper.CopyTextureToPath(Wide(wood), Wide(folder.string()), true), L"wood.png");
    EXPECT_EQ(test::ReadFile((folder / "wood.png").string()), woodBytes);
    // This folder lies outside the temporary ones and is removed by hand. The checks above are
    // EXPECT, which do not leave the test, so a mismatch still reaches this line.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace qel
