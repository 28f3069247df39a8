#include <map>
#include <memory>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <qelfiles/FileReplace.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceParser.h"
#include "support/ChildProcess.h"
#include "support/FailingCalls.h"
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

// Every path below the folder, relative to it, with what it is: a folder ("/"), a link and
// what it names, or a file's permission bits, owner and bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        const std::string relative = it->path().string().substr(folder.string().size() + 1);
        struct stat status;
        EXPECT_EQ(::lstat(it->path().c_str(), &status), 0) << relative;
        if (S_ISDIR(status.st_mode))
            contents[relative] = "/";
        else if (S_ISLNK(status.st_mode))
            contents[relative] = "-> " + fs::read_symlink(it->path()).string();
        else
            contents[relative] = std::to_string(status.st_mode & 07777) + " " + std::to_string(status.st_uid) + " " +
                                 test::ReadFile(it->path().string());
    }
    return contents;
}

// Every path below the folder, relative to it, with "/" after folders.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        // The extra 1 drops the separator: below "/t/x", the path "/t/x/lib/a.qem" becomes
        // "lib/a.qem". The folder must therefore be given without a trailing separator.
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

    // The name "N" and identifier "L" differ from the folder names in use, so a library read back
    // as "lib" cannot have got that from here.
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
    // Different from the 32 of an unchanged instance, so the value shows whether an instance came
    // from the archive.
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
    // "b" is added, "z" stays although it has no archive, and the "a" already held wins over the
    // archived one. That is why its shininess below is still 32 and not 5.
    EXPECT_EQ(Ids(existing), "a,b,z");
    EXPECT_FLOAT_EQ(existing.FindInstance("a")->GetShininess(), 32.0f);
}

TEST_F(LibraryFolder, WritingRemovesEveryFileBelowTheFolderAndKeepsItsSubFolders) {
    const fs::path lib = Folder() / "lib";
    for (const char* file : {"stale.qem", "notes.txt", "sub/inner.qem", "sub/deeper/x.json"})
        test::WriteFile((lib / file).string(), "old");
    fs::create_directories(lib / "empty");

    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"lib"));
    // Files go at every depth and whatever their extension, so nothing worth keeping may be stored
    // under a library folder. Sub-folders remain even when this leaves them empty.
    EXPECT_EQ(Listing(lib), (std::set<std::string>{"a.qem", "empty/", "sub/", "sub/deeper/"}));
}

TEST_F(LibraryFolder, ReadsOnlyExactQemAndJsonFilesDirectlyInTheFolder) {
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a", "b", "c"}), WideFolder(), L"lib"));
    const fs::path lib = Folder() / "lib";
    // Each change from here on rules out one entry: extension in capitals, file in a sub-folder,
    // folder with a matching name, mixed-case ".Json", other extension. What is left is a.qem and
    // d.json, and the latter also shows that raw line breaks and tabs are accepted.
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
    // A broken ".json" file ends the whole read; it is not passed over like the files with other
    // extensions.
    EXPECT_THROW(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"lib"), bson::assertion);
}

TEST_F(LibraryFolder, ReadingAMissingFolderCreatesItAndAFileInItsPlaceRaises) {
    CAppearanceLibrary library;
    // Reading has a side effect: a mistyped name gives true, an empty library and a new folder on
    // the disk.
    EXPECT_TRUE(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"new"));
    EXPECT_TRUE(fs::is_directory(Folder() / "new"));
    EXPECT_EQ(library.count(), 0);

    test::WriteFile((Folder() / "plain").string(), "x");
    EXPECT_THROW(m_parser.AppearanceLibraryFromCompressFile(library, WideFolder(), L"plain"), fs::filesystem_error);
    EXPECT_THROW(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"plain"),
                 fs::filesystem_error);
    // Only the library folder itself is created; a missing folder above it raises.
    EXPECT_THROW(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder() + L"/missing", L"lib"),
                 fs::filesystem_error);
}

TEST_F(LibraryFolder, AFolderNameThatLeavesItsFolderIsRefusedBeforeAnythingIsRemoved) {
    // A file to lose sits wherever a bad name could lead: ".." would reach parent, "." or an empty
    // name would reach inside itself, and "a/b" would reach the folder two levels down.
    const fs::path parent = Folder() / "parent";
    const fs::path inside = parent / "inside";
    test::WriteFile((parent / "keep.qem").string(), "keep");
    test::WriteFile((inside / "keep.qem").string(), "keep");
    test::WriteFile((inside / "a" / "b" / "keep.qem").string(), "keep");
    const std::set<std::string> before = Listing(Folder());
    const std::wstring folder = Wide(inside.string());
    // The name is judged by its text and not by where it leads: "../inside" comes back to the same
    // folder and is still refused, and so is a backslash where it is no separator.
    for (const wchar_t* name : {L"", L".", L"..", L"a/b", L"a\\b", L"../inside"}) {
        SCOPED_TRACE(GStdStringTrans::WstringToString(name));
        EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), folder, name));
        EXPECT_EQ(Listing(Folder()), before);
    }
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(nullptr, folder, L"lib"));
    EXPECT_FALSE(CAppearanceLibraryParser(nullptr).AppearanceLibraryToCompressFile(Library({"a"}), folder, L"lib"));
    EXPECT_EQ(Listing(Folder()), before);
}

TEST_F(LibraryFolder, EveryIdentifierThatIsOneFileNameIsWrittenAndReadBack) {
    const LibraryPtr library = Library({"ok", "", ".", "..", "back\\slash", "x\\y"});
    ASSERT_EQ(library->count(), 6);
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib"));
    const std::map<std::string, std::string> files = {
        {"ok.qem", "ok"}, {".qem", ""}, {"..qem", "."}, {"...qem", ".."}, {"back\\slash.qem", "back\\slash"},
        {"x\\y.qem", "x\\y"}};
    std::set<std::string> names;
    for (const auto& file : files) {
        names.insert(file.first);
        CAppearanceLibrary read;
        const InstancePtr instance = m_parser.AppearanceFromCompressFile(read, WideFolder() + L"/lib/", Wide(file.first));
        ASSERT_NE(instance, nullptr) << file.first;
        EXPECT_EQ(instance->GetId(), file.second);
    }
    EXPECT_EQ(Listing(Folder() / "lib"), names);
    const LibraryPtr read = m_parser.AppearanceLibraryFromCompressFile(WideFolder(), L"lib");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->count(), 6);
    for (const auto& file : files) EXPECT_NE(read->FindInstance(file.second), nullptr) << file.second;
}

TEST_F(LibraryFolder, AnIdentifierThatIsNoFileNameStopsTheSaveBeforeAnythingChanges) {
    test::WriteFile((Folder() / "lib" / "a.qem").string(), "old a");
    test::WriteFile((Folder() / "lib" / "stale.qem").string(), "old stale");
    const std::map<std::string, std::string> before = Contents(Folder());
    // "a.qem\0b" would overwrite the archive of "a"; a name over the file system's limit
    // cannot be made.
    for (const std::string& id : {std::string("x/y"), std::string("../up"), std::string("/abs"),
                                  std::string("a.qem\0b", 7), std::string(252, 'x')}) {
        SCOPED_TRACE(id);
        const LibraryPtr library = Library({"a"});
        library->AddInstance(Create(id));
        ASSERT_EQ(library->count(), 2);
        for (const wchar_t* name : {L"lib", L"new"}) {
            test::CLogCapture log;
            EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), name));
            EXPECT_TRUE(Contents(Folder()) == before) << "the folders changed";
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_NE(log.Messages()[0].first.find(id.substr(0, id.find('\0'))), std::string::npos)
                << log.Messages()[0].first;
        }
    }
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
    // The added "/" makes the joined path point into the folder, where the archive was just
    // removed. A caller who means a file inside the folder has to supply that separator.
    EXPECT_EQ(m_parser.AppearanceFromCompressFile(fresh, Wide(lib.string()) + L"/", L"a.qem"), nullptr);
    EXPECT_EQ(m_parser.AppearanceFromCompressFile(fresh, Wide(lib.string()), L"a.qem")->GetId(), "a");
    // The failed read added nothing, and the successful one put its instance into the library as
    // well as returning it.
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

// A folder that a save replaces in part: two archives it writes anew, one of them private
// and another user's, a stale archive, a file in a sub-folder, and the texture of an
// appearance that is new.
class LibraryFolderSave : public LibraryFolder {
protected:
    void SetUp() override {
        LibraryFolder::SetUp();
        ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a", "b"}), WideFolder(), L"model"));
        m_oldArchive = test::ReadFile((Folder() / "model" / "a.qem").string());
        m_library = Library({"a", "b", "c", "d"});
        m_library->FindInstance("a")->SetShininess(5.0f);
        m_library->FindInstance("c")->GetDiffuseTexture()->SetTextureFile((Lib() / "textures" / "wood.bin").string());
        m_otherUser = test::OtherUserForRoot();
        fs::remove_all(Folder() / "model");
    }

    fs::path Lib() const { return Folder() / "lib"; }

    // Writes the old folder afresh.
    void WriteOldFolder() {
        fs::remove_all(Lib());
        for (const char* name : {"a.qem", "b.qem", "stale.qem"}) test::WriteFile((Lib() / name).string(), m_oldArchive);
        test::WriteFile((Lib() / "sub" / "notes.txt").string(), "notes");
        test::WriteFile((Lib() / "textures" / "wood.bin").string(), "wood texels");
        ::chmod((Lib() / "a.qem").c_str(), 0600);
        ::chmod((Lib() / "b.qem").c_str(), 0640);
        if (m_otherUser >= 0) {
            ASSERT_EQ(::chown((Lib() / "a.qem").c_str(), m_otherUser, m_otherUser), 0);
        }
    }

    // Runs the save in a child in which the nth call of the kind fails: whether the save
    // reported success and whether the failure happened.
    void SaveFailing(test::EnFileCall call, int n, bool& saved, bool& failed) {
        const int code = test::RunInChild([&] {
            test::FailNthCall(call, n);
            const bool result = m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib");
            return (result ? 1 : 0) | (test::ArmedCallFailed() ? 2 : 0);
        });
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 3);
        saved = (code & 1) != 0;
        failed = (code & 2) != 0;
    }

    // The folder's paths apart from hidden files, and the number of those.
    std::set<std::string> Visible(int& hidden) const {
        std::set<std::string> visible;
        hidden = 0;
        for (const std::string& path : Listing(Lib())) {
            if (path[0] == '.' || path.find("/.") != std::string::npos)
                ++hidden;
            else
                visible.insert(path);
        }
        return visible;
    }

    // The folder after a save: the four archives and the sub-folders, and at most the hidden
    // files allowed; the archives that replaced old ones have their bits and owner, the new
    // ones those of a new file.
    void ExpectSaved(int hiddenAllowed) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        int hidden = 0;
        EXPECT_EQ(Visible(hidden), (std::set<std::string>{"a.qem", "b.qem", "c.qem", "d.qem", "sub/", "textures/"}));
        EXPECT_LE(hidden, hiddenAllowed);
        const struct {
            const char* name;
            mode_t mode;
            uid_t owner;
        } archives[] = {
            {"a.qem", 0600, static_cast<uid_t>(m_otherUser >= 0 ? m_otherUser : ::geteuid())},
            {"b.qem", 0640, ::geteuid()},
            {"c.qem", 0666 & ~mask, ::geteuid()},
            {"d.qem", 0666 & ~mask, ::geteuid()},
        };
        for (const auto& archive : archives) {
            struct stat status;
            ASSERT_EQ(::stat((Lib() / archive.name).c_str(), &status), 0) << archive.name;
            EXPECT_EQ(status.st_mode & 07777, archive.mode) << archive.name;
            EXPECT_EQ(status.st_uid, archive.owner) << archive.name;
        }
        CAppearanceLibrary read;
        ASSERT_TRUE(m_parser.AppearanceLibraryFromCompressFile(read, WideFolder(), L"lib"));
        EXPECT_EQ(Ids(read), "a,b,c,d");
        EXPECT_FLOAT_EQ(read.FindInstance("a")->GetShininess(), 5.0f);
        EXPECT_EQ(test::ReadFile(read.FindInstance("c")->GetDiffuseTexture()->GetTextureFile()), "wood texels");
    }

    LibraryPtr m_library;
    std::string m_oldArchive;
    long m_otherUser = -1;
};

// Each rename and each link of the save fails in turn (a link that fails is made up for by a
// move); each failed save leaves the folder exactly as it was. A removal that fails once
// every new archive is in place leaves a hidden file, which the next save removes.
TEST_F(LibraryFolderSave, AFailureAtAnyStepLeavesTheFolderExactlyAsItWas) {
    const struct {
        const char* name;
        test::EnFileCall call;
    } calls[] = {{"rename", test::EnFileCall::Rename}, {"link", test::EnFileCall::Link},
                 {"unlink", test::EnFileCall::Unlink}};
    for (const auto& call : calls) {
        int n = 1;
        for (; n < 100; ++n) {
            SCOPED_TRACE(std::string(call.name) + " " + std::to_string(n));
            WriteOldFolder();
            const std::map<std::string, std::string> before = Contents(Lib());
            bool saved = false;
            bool failed = false;
            SaveFailing(call.call, n, saved, failed);
            if (!failed) {
                EXPECT_TRUE(saved);
                ExpectSaved(0);
                break;
            }
            if (!saved) {
                EXPECT_NE(call.call, test::EnFileCall::Unlink);
                EXPECT_TRUE(Contents(Lib()) == before) << "the folder changed";
                continue;
            }
            EXPECT_NE(call.call, test::EnFileCall::Rename);
            ExpectSaved(call.call == test::EnFileCall::Unlink ? 1 : 0);
            ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib"));
            int hidden = 0;
            Visible(hidden);
            EXPECT_EQ(hidden, 0);
        }
        // Every step was tried.
        EXPECT_GT(n, 1) << call.name;
        EXPECT_LT(n, 100) << call.name;
    }
}

// A save killed at any rename leaves an archive, old or new, under each name that had one,
// on a file system with hard links and on one without; the next save completes and leaves no
// hidden file behind.
TEST_F(LibraryFolderSave, ASaveKilledAtAnyStepLeavesAnArchiveUnderEveryName) {
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "with links" : "without links");
        int n = 1;
        for (; n < 100; ++n) {
            SCOPED_TRACE(n);
            WriteOldFolder();
            const int code = test::RunInChild([&] {
                if (!links) test::RefuseLinks();
                test::KillAtNthCall(test::EnFileCall::Rename, n);
                return m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib") ? 0 : 1;
            });
            if (code == 0) break;
            ASSERT_EQ(code, test::kKilledAtCall);
            for (const char* name : {"a.qem", "b.qem"})
                EXPECT_NE(CAppearanceParser::AppearanceFromZipFile(Wide((Lib() / name).string())), nullptr) << name;
            ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib"));
            int hidden = 0;
            EXPECT_EQ(Visible(hidden).count("d.qem"), 1u);
            EXPECT_EQ(hidden, 0);
        }
        EXPECT_GT(n, 1);
        EXPECT_LT(n, 100);
    }
}

// A pending file of a writer still at work in the folder is no file of the library's: the
// folder save leaves it, and the writer's file takes its name afterwards.
TEST_F(LibraryFolderSave, AWritersPendingFileInTheFolderIsLeftToItsWriter) {
    WriteOldFolder();
    int ready[2], proceed[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    const std::string textures = (Lib() / "textures").string();
    const pid_t writer = test::StartChild([&] {
        files::CPendingFile pending;
        char signal = 'r';
        if (!pending.Create(textures) || !pending.Write("new texels", 10) || ::write(ready[1], &signal, 1) != 1 ||
            ::read(proceed[0], &signal, 1) != 1)
            return 2;
        return pending.Commit(textures + "/stone.bin") ? 0 : 1;
    });
    // The child's writing end closes here, so that a child that dies is seen at once.
    ::close(ready[1]);
    char signal = 0;
    EXPECT_EQ(::read(ready[0], &signal, 1), 1);
    EXPECT_TRUE(m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib"));
    EXPECT_EQ(::write(proceed[1], &signal, 1), 1);
    EXPECT_EQ(test::WaitForChild(writer), 0);
    for (const int end : {ready[0], proceed[0], proceed[1]}) ::close(end);
    EXPECT_EQ(test::ReadFile((Lib() / "textures" / "stone.bin").string()), "new texels");
}

// An archive that its owner may not write is replaced all the same, and keeps its bits; the
// save runs as the archive's owner, another user than root where the tests run as root.
TEST_F(LibraryFolder, AnArchiveItsOwnerMayNotWriteIsReplacedAndKeepsItsBits) {
    const fs::path lib = Folder() / "lib";
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), L"lib"));
    ASSERT_EQ(::chmod((lib / "a.qem").c_str(), 0444), 0);
    test::ChildLimits limits;
    limits.userId = test::OtherUserForRoot();
    if (limits.userId >= 0) {
        for (const fs::path& path : {lib, lib / "a.qem"})
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(limits.userId), static_cast<gid_t>(limits.userId)), 0);
    }
    const LibraryPtr library = Library({"a"});
    library->FindInstance("a")->SetShininess(5.0f);
    EXPECT_EQ(test::RunInChild([&] { return m_parser.AppearanceLibraryToCompressFile(library, WideFolder(), L"lib") ? 0 : 1; },
                               limits),
              0);
    struct stat status;
    ASSERT_EQ(::stat((lib / "a.qem").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0444u);
    EXPECT_EQ(status.st_uid, limits.userId >= 0 ? static_cast<uid_t>(limits.userId) : ::geteuid());
    EXPECT_EQ(test::EntryCount(lib), 1);
    CAppearanceLibrary read;
    ASSERT_TRUE(m_parser.AppearanceLibraryFromCompressFile(read, WideFolder(), L"lib"));
    EXPECT_FLOAT_EQ(read.FindInstance("a")->GetShininess(), 5.0f);
}

// An image that is there but cannot be read fails the save; the folder stays as it was, the
// texture's own file included. A missing image is only left out.
TEST_F(LibraryFolderSave, AnImageThatCannotBeReadFailsTheSave) {
    WriteOldFolder();
    test::MakeUnreadable(Lib() / "textures" / "wood.bin");
    const std::map<std::string, std::string> before = Contents(Lib());
    {
        test::CLogCapture log;
        EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib"));
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    EXPECT_TRUE(Contents(Lib()) == before) << "the folder changed";

    fs::remove(Lib() / "textures" / "wood.bin");
    ASSERT_TRUE(m_parser.AppearanceLibraryToCompressFile(m_library, WideFolder(), L"lib"));
    CAppearanceLibrary read;
    ASSERT_TRUE(m_parser.AppearanceLibraryFromCompressFile(read, WideFolder(), L"lib"));
    EXPECT_EQ(Ids(read), "a,b,c,d");
    EXPECT_EQ(read.FindInstance("c")->GetDiffuseTexture()->GetTextureFile(), (Lib() / "textures" / "wood.bin").string());
}

TEST_F(LibraryFolder, NamesHoldingANulAreRefused) {
    test::WriteFile((Folder() / "lib" / "a.qem").string(), "old a");
    const std::set<std::string> before = Listing(Folder());
    // ".\0x" would name the containing folder itself.
    EXPECT_FALSE(m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder(), std::wstring(L".\0x", 3)));
    EXPECT_FALSE(
        m_parser.AppearanceLibraryToCompressFile(Library({"a"}), WideFolder() + std::wstring(L"\0/x", 3), L"lib"));
    EXPECT_EQ(Listing(Folder()), before);
}

}  // namespace
}  // namespace qel
