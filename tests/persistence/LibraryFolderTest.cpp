#include <map>
#include <memory>
#include <set>
#include <string>

#include <boost/filesystem.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceParser.h"
#include "support/ChildProcess.h"
#include "support/RootFolder.h"
#include "support/TempFolderOverride.h"

namespace qel {
namespace {

using test::Wide;

namespace fs = boost::filesystem;
using InstancePtr = std::shared_ptr<CAppearanceInstance>;
using LibraryPtr = std::shared_ptr<CAppearanceLibrary>;

// The identifiers of a library's instances, comma-joined.
std::string Ids(const CAppearanceLibrary& library) {
    std::string text;
    for (const auto& entry : library) text += (text.empty() ? "" : ",") + entry.first;
    return text;
}

// Every path below the folder, relative to it, with "/" after folders, and each file's bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string relative = it->path().string().substr(folder.string().size() + 1);
        contents[relative] = fs::is_directory(it->status()) ? "/" : test::ReadFile(it->path().string());
    }
    return contents;
}

// Every path below the folder, relative to it, with "/" after folders.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        std::string relative = it->path().string().substr(folder.string().size() + 1);
        if (fs::is_directory(it->status())) relative += "/";
        paths.insert(relative);
    }
    return paths;
}

class LibraryFolder : public ::testing::Test {
protected:
    void SetUp() override { m_root.Start(); }

    InstancePtr Create(const std::string& id) {
        return m_root.manager.CreateAppearanceInstance(m_root.manager.FindTemplate("Generic"), id);
    }

    LibraryPtr Library(std::initializer_list<const char*> ids) {
        auto library = std::make_shared<CAppearanceLibrary>();
        library->SetName("N");
        library->SetId("L");
        for (const char* id : ids) library->AddInstance(Create(id));
        return library;
    }

    const fs::path& Folder() const { return m_root.folder.Path(); }
    std::wstring WideFolder() const { return Wide(m_root.folder.String()); }

    test::CStartedRoot m_root;
    CAppearanceLibraryParser m_parser{&m_root.manager};
    // The images of archives read back land in a folder of the test.
    test::COwnTempFolder m_temp;
};

TEST_F(LibraryFolder, WritesOneArchivePerInstanceAndReadsThemBack) {
    const LibraryPtr library = Library({"b", "a"});
    library->FindInstance("a")->SetShininess(5.0f);
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    EXPECT_EQ(Listing(Folder() / "lib"), (std::set<std::string>{"a.qem", "b.qem"}));

    // The folder name is the new library's identifier and name.
    const LibraryPtr read = m_parser.AppearanceLibraryFromCompressFile(WideFolder(), L"lib");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), "lib");
    EXPECT_EQ(read->GetName(), "lib");
    EXPECT_EQ(Ids(*read), "a,b");
    EXPECT_FLOAT_EQ(read->FindInstance("a")->GetShininess(), 5.0f);

    // The other form keeps the library's own name, identifier and instances.
    CAppearanceLibrary existing;
    existing.SetName("keep");
    existing.AddInstance(Create("a"));
    existing.AddInstance(Create("z"));
    EXPECT_TRUE(m_parser.AppearanceLibraryFromCompressFile(existing, WideFolder(), L"lib"));
    EXPECT_EQ(existing.GetName(), "keep");
    EXPECT_EQ(Ids(existing), "a,b,z");
    EXPECT_FLOAT_EQ(existing.FindInstance("a")->GetShininess(), 32.0f);
}

TEST_F(LibraryFolder, WritingRemovesEveryFileBelowTheFolderAndKeepsItsSubFolders) {
    const fs::path lib = Folder() / "lib";
    for (const char* file : {"stale.qem", "notes.txt", "sub/inner.qem", "sub/deeper/x.json"})
        test::WriteFile((lib / file).string(), "old");
    fs::create_directories(lib / "empty");

    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"lib"));
    EXPECT_EQ(Listing(lib), (std::set<std::string>{"a.qem", "empty/", "sub/", "sub/deeper/"}));
}

TEST_F(LibraryFolder, ReadsOnlyExactQemAndJsonFilesDirectlyInTheFolder) {
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a", "b", "c"}), WideFolder(), L"lib"));
    const fs::path lib = Folder() / "lib";
    fs::rename(lib / "b.qem", lib / "b.QEM");
    fs::create_directories(lib / "sub");
    fs::rename(lib / "c.qem", lib / "sub" / "c.qem");
    fs::create_directories(lib / "folder.qem");
    test::WriteFile((lib / "d.json").string(), "{ \"template\" : \"Generic\",\n\t\"id\" : \"d\" }");
    test::WriteFile((lib / "e.Json").string(), "{ \"template\" : \"Generic\", \"id\" : \"e\" }");
    test::WriteFile((lib / "f.txt").string(), "{ \"template\" : \"Generic\", \"id\" : \"f\" }");

    const LibraryPtr read = m_parser.AppearanceLibraryFromCompressFile(WideFolder(), L"lib");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Ids(*read), "a,d");

    // A ".json" file that does not parse raises the reader's error.
    test::WriteFile((lib / "g.json").string(), "{ \"template\" ");
    CAppearanceLibrary library;
    EXPECT_THROW(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"lib"), bson::assertion);
}

TEST_F(LibraryFolder, ReadingAMissingFolderCreatesItAndAFileInItsPlaceRaises) {
    CAppearanceLibrary library;
    EXPECT_TRUE(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"new"));
    EXPECT_TRUE(fs::is_directory(Folder() / "new"));
    EXPECT_EQ(library.count(), 0);

    test::WriteFile((Folder() / "plain").string(), "x");
    EXPECT_THROW(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"plain"), fs::filesystem_error);
    EXPECT_THROW(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"plain"),
                 fs::filesystem_error);
    EXPECT_THROW(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder() + L"/missing", L"lib"),
                 fs::filesystem_error);
}

TEST_F(LibraryFolder, AFolderNameThatLeavesItsFolderIsRefusedBeforeAnythingIsRemoved) {
    const fs::path parent = Folder() / "parent";
    const fs::path inside = parent / "inside";
    test::WriteFile((parent / "keep.qem").string(), "keep");
    test::WriteFile((inside / "keep.qem").string(), "keep");
    test::WriteFile((inside / "a" / "b" / "keep.qem").string(), "keep");
    const std::set<std::string> before = Listing(Folder());
    const std::wstring folder = Wide(inside.string());
    for (const wchar_t* name : {L"", L".", L"..", L"a/b", L"a\\b", L"../inside"}) {
        SCOPED_TRACE(GStdStringTrans::WstringToString(name));
        EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), folder, name));
        EXPECT_EQ(Listing(Folder()), before);
    }
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(nullptr, folder, L"lib"));
    EXPECT_FALSE(CAppearanceLibraryParser(nullptr).AppearanceLibraryToCompressFile(Library({"a"}), folder, L"lib"));
    EXPECT_EQ(Listing(Folder()), before);
}

TEST_F(LibraryFolder, AnAppearanceWhoseIdentifierWouldLeaveTheFolderIsLeftOut) {
    const LibraryPtr library = Library({"ok", "", ".", "..", "x/y", "x\\y", "../up"});
    ASSERT_EQ(library->count(), 7);
    const std::set<std::string> before = Listing(Folder());
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    std::set<std::string> expected = before;
    expected.insert({"lib/", "lib/ok.qem"});
    EXPECT_EQ(Listing(Folder()), expected);
}

TEST_F(LibraryFolder, OneArchiveIsReadFromTheFolderTextAndTheFileNameJoinedAsTheyAre) {
    const fs::path lib = Folder() / "lib";
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"lib"));
    fs::copy_file(lib / "a.qem", Folder() / "liba.qem");

    CAppearanceLibrary library;
    library.AddInstance(Create("a"));
    // "…/lib" + "a.qem" names the file beside the folder.
    fs::remove(lib / "a.qem");
    const InstancePtr read = m_parser.AppearanceFromCompressFile(library, Wide(lib.string()), L"a.qem");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), "a");
    // Returned even though the library keeps the instance it already held.
    EXPECT_NE(library.FindInstance("a"), read);

    CAppearanceLibrary fresh;
    test::CLogCapture quiet;  // the missing archive is logged
    EXPECT_EQ(m_parser.AppearanceFromCompressFile(fresh, Wide(lib.string()) + L"/", L"a.qem"), nullptr);
    EXPECT_EQ(m_parser.AppearanceFromCompressFile(fresh, Wide(lib.string()), L"a.qem")->GetId(), "a");
    EXPECT_EQ(Ids(fresh), "a");
}

TEST_F(LibraryFolder, ASaveThatCannotBeCompletedLeavesTheFolderAsItWas) {
    const fs::path lib = Folder() / "lib";
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a", "old"}), WideFolder(), L"lib"));
    test::WriteFile((lib / "sub" / "notes.txt").string(), "notes");
    const std::map<std::string, std::string> before = Contents(lib);

    // "b" carries an image that does not fit under the file-size limit of the child; "a"
    // would be written before it.
    test::WriteFile((Folder() / "big.bin").string(), test::RandomBytes(120000, 1));
    const LibraryPtr library = Library({"a", "b"});
    library->FindInstance("b")->GetDiffuseTexture()->SetTextureFile((Folder() / "big.bin").string());
    test::ChildLimits limits;
    limits.fileSize = 60000;
    EXPECT_EQ(test::RunInChild(
                  [&] { return m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib") ? 1 : 0; },
                  limits),
              0);
    EXPECT_TRUE(Contents(lib) == before) << "the folder changed";

    // An identifier too long for a file name of its own.
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a", std::string(252, 'x').c_str()}), WideFolder(),
                                                          L"lib"));
    EXPECT_TRUE(Contents(lib) == before) << "the folder changed";
    // A folder the failed save made itself goes again.
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a", std::string(252, 'x').c_str()}), WideFolder(),
                                                          L"new"));
    EXPECT_FALSE(fs::exists(Folder() / "new"));

    // Written whole, the folder holds the new archives and its sub-folders only.
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    EXPECT_EQ(Listing(lib), (std::set<std::string>{"a.qem", "b.qem", "sub/"}));
}

TEST_F(LibraryFolder, ATextureInsideTheFolderIsArchivedBeforeItIsRemoved) {
    const fs::path lib = Folder() / "lib";
    test::WriteFile((lib / "textures" / "wood.bin").string(), "wood texels");
    const LibraryPtr library = Library({"a"});
    library->FindInstance("a")->GetDiffuseTexture()->SetTextureFile((lib / "textures" / "wood.bin").string());
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    EXPECT_EQ(Listing(lib), (std::set<std::string>{"a.qem", "textures/"}));

    CAppearanceLibrary readBack;
    const InstancePtr read = m_parser.AppearanceFromCompressFile(readBack, Wide(lib.string()), L"/a.qem");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(test::ReadFile(read->GetDiffuseTexture()->GetTextureFile()), "wood texels");
}

TEST_F(LibraryFolder, NamesHoldingANulAreRefused) {
    test::WriteFile((Folder() / "lib" / "a.qem").string(), "old a");
    const std::set<std::string> before = Listing(Folder());
    // ".\0x" would name the containing folder itself.
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), std::wstring(L".\0x", 3)));
    EXPECT_FALSE(
        m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder() + std::wstring(L"\0/x", 3), L"lib"));
    EXPECT_EQ(Listing(Folder()), before);

    // "a.qem\0b" would overwrite the archive of "a".
    const LibraryPtr library = Library({"z"});
    library->AddInstance(Create(std::string("a.qem\0b", 7)));
    ASSERT_EQ(library->count(), 2);
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    EXPECT_EQ(Listing(Folder() / "lib"), (std::set<std::string>{"z.qem"}));
}

}  // namespace
}  // namespace qel
