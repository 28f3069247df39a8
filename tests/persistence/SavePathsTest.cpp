// Every file the library writes over, under the failures of a real disk: the call reports
// the failure, the old file stays byte for byte, and nothing is left beside it.
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>

#include <kernou/Referenced.h>
#include <tavrel/Image.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceParser.h"
#include "CAppearanceTextureHelper.h"
#include "persistence/ZipBuffer.h"
#include "support/ChildProcess.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using test::Wide;

// Bytes that do not compress, so that every form written is larger than its input.
std::string Noise(std::size_t size) {
    return test::RandomBytes(size, 7);
}

class SavePaths : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.Start();
        test::WriteFile(m_root.folder / "noise.bin", Noise(20000));
        m_instance = m_root.manager.CreateAppearanceInstance(m_root.manager.FindTemplate("Generic"), "a");
        m_instance->GetDiffuseTexture()->SetTextureFile(m_root.folder / "noise.bin");
        m_library = std::make_shared<CAppearanceLibrary>();
        m_library->SetName("N");
        m_library->SetId("L");
        m_library->AddInstance(m_instance);
    }

    struct SavePath {
        const char* name;
        // Saves to the target; true when the save reports success.
        std::function<bool(const std::string& target)> save;
    };

    std::vector<SavePath> Paths() {
        return {
            {"library file",
             [this](const std::string& target) {
                 // Enough appearances for a file larger than the limit below.
                 for (int i = 0; i < 20; ++i)
                     m_library->AddInstance(m_root.manager.CreateAppearanceInstance(
                         m_root.manager.FindTemplate("Generic"), "g" + std::to_string(i)));
                 return CAppearanceLibraryParser(&m_root.manager).AppearanceLibraryToFile(m_library, Wide(target));
             }},
            {"archive file",
             [this](const std::string& target) {
                 CAppearanceParser bind(&m_root.manager);
                 return CAppearanceParser::AppearanceToZipFile(m_instance, Wide(target));
             }},
            {"zip buffer",
             [](const std::string& target) {
                 const std::string noise = Noise(9000);
                 CZipBuffer archive(nullptr, 0);
                 archive.AddEntry("noise", noise.data(), static_cast<unsigned int>(noise.size()));
                 return archive.SaveToFile(target.c_str());
             }},
            {"texture copy",
             [this](const std::string& target) {
                 CAppearanceTextureHelper helper(&m_root.manager);
                 test::CLogCapture log;
                 const std::wstring source = Wide(m_root.folder / "noise.bin");
                 const std::wstring result =
                     helper.CopyTextureToPathAndRename(source, Wide(fs::path(target).parent_path().string()),
                                                       Wide(fs::path(target).filename().string()), true);
                 // A failed copy gives the source back, logged once; unlogged it counts as
                 // a save that claimed success.
                 if (result == source)
                     return !(log.Messages().size() == 1 &&
                              log.Messages()[0].first.rfind("boost::filesystem::copy_file error", 0) == 0);
                 return result == Wide(target);
             }},
            {"image",
             [](const std::string& target) {
                 const std::string noise = Noise(64 * 64 * 4);
                 CRefPtr<CImage> image(new CImage());
                 image->SetData(noise.data(), 64, 64, 1, PIXEL_FORMAT_R8G8B8A8, 0);
                 return image->SaveToFile(Wide(target));
             }},
        };
    }

    test::CStartedRoot m_root;
    test::CTempFolder m_out;
    std::shared_ptr<CAppearanceInstance> m_instance;
    std::shared_ptr<CAppearanceLibrary> m_library;
};

TEST_F(SavePaths, AFailedSaveKeepsTheOldFileWholeAndASaveKeepsItsNature) {
    const std::string source = m_root.folder / "noise.bin";
    ::chmod(source.c_str(), 0600);
    for (const SavePath& path : Paths()) {
        SCOPED_TRACE(path.name);
        const fs::path folder = m_out.Path() / path.name;
        const std::string target = (folder / "saved.png").string();
        test::WriteFile(target, "old content");
        ::chmod(target.c_str(), 0640);

        // A disk that fills up part-way (the file-size limit of a child process).
        test::ChildLimits limits;
        limits.fileSize = 1024;
        EXPECT_EQ(test::RunInChild([&] { return path.save(target) ? 1 : 0; }, limits), 0);
        EXPECT_EQ(test::ReadFile(target), "old content");
        EXPECT_EQ(test::EntryCount(folder), 1);

        // Saved through a link, the file it names gets the content and keeps its bits; a copy
        // takes its source's bits instead.
        const unsigned int bits = std::string(path.name) == "texture copy" ? 0600u : 0640u;
        fs::create_symlink("saved.png", folder / "link.png");
        ASSERT_TRUE(path.save((folder / "link.png").string()));
        EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
        EXPECT_GT(test::ReadFile(target).size(), 1024u);
        struct stat status;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, bits);
        EXPECT_EQ(test::EntryCount(folder), 2);
    }
}

TEST_F(SavePaths, AKilledSaveLeavesAPendingFileThatTheNextSaveRemoves) {
    for (const SavePath& path : Paths()) {
        SCOPED_TRACE(path.name);
        const fs::path folder = m_out.Path() / path.name;
        const std::string target = (folder / "saved.png").string();
        test::WriteFile(target, "old content");

        // Killed part-way: the file-size limit's own signal ends the child at its first write
        // past the limit (with no core dump).
        test::ChildLimits limits;
        limits.fileSize = 1024;
        const int killed = test::RunInChild(
            [&] {
                ::prctl(PR_SET_DUMPABLE, 0);
                std::signal(SIGXFSZ, SIG_DFL);
                return path.save(target) ? 1 : 0;
            },
            limits);
        EXPECT_EQ(killed, 128 + SIGXFSZ);
        EXPECT_EQ(test::ReadFile(target), "old content");
        EXPECT_EQ(test::EntryCount(folder), 2);

        ASSERT_TRUE(path.save(target));
        EXPECT_EQ(test::EntryNames(folder), std::vector<std::string>{"saved.png"});
    }
}

}  // namespace
}  // namespace qel
