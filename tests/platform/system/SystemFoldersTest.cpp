/*
 * Checks the GUIDs and folders that the platform layer provides. The GUID tests look at the
 * version bits and at repeats, both within one process and across a fork, where the child sends
 * its values back through a pipe. The folder tests look at the temporary folder and at the
 * documents folder under a replaced HOME.
 */
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"

namespace qel {
namespace {

TEST(SystemFolders, GuidsAreRandomVersionFourAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        platform::GuidValue guid{};
        ASSERT_TRUE(platform::CreateGuid(guid));
        // The top four bits of data3 hold the version and the top two bits of data4[0] the
        // variant: 0x4A31 >> 12 is 4, and 0xA7 >> 6 is 2, as for every byte from 0x80 to 0xBF.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] >> 6, 2);
        seen.insert(std::string(reinterpret_cast<const char*>(&guid), sizeof guid));
    }
    EXPECT_EQ(seen.size(), 200u);
}

std::string GuidBytes(const platform::GuidValue& guid) {
    return std::string(reinterpret_cast<const char*>(&guid), sizeof guid);
}

TEST(SystemFolders, AForkedChildMakesOtherGuidsThanItsParent) {
    const int kCount = 50;
    // The parent has made GUIDs before the fork, so whatever it keeps for them is copied
    // into the child.
    platform::GuidValue guid{};
    ASSERT_TRUE(platform::CreateGuid(guid));
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    // The child's GUIDs (800 bytes) fit in the pipe's buffer, so it ends before they are read.
    const int childResult = test::RunInChild([&channel] {
        close(channel[0]);
        for (int i = 0; i < kCount; ++i) {
            platform::GuidValue made{};
            if (!platform::CreateGuid(made) || write(channel[1], &made, sizeof made) != sizeof made) return 1;
        }
        return 0;
    });
    // The parent's own write end must be closed before the read loop, or the last read would wait
    // for more data instead of reporting the end.
    close(channel[1]);
    std::set<std::string> parent;
    // These are made after the fork, so generator state shared with the child would show up as
    // equal values in both sets.
    for (int i = 0; i < kCount; ++i) {
        platform::GuidValue made{};
        ASSERT_TRUE(platform::CreateGuid(made));
        parent.insert(GuidBytes(made));
    }
    std::vector<std::string> fromChild;
    platform::GuidValue made{};
    while (read(channel[0], &made, sizeof made) == sizeof made) fromChild.push_back(GuidBytes(made));
    close(channel[0]);
    ASSERT_EQ(childResult, 0);
    ASSERT_EQ(fromChild.size(), static_cast<std::size_t>(kCount));
    for (const std::string& bytes : fromChild) EXPECT_EQ(parent.count(bytes), 0u) << "the child repeated a GUID of its parent";
}

TEST(SystemFolders, TempFolderEndsInSeparatorAndExists) {
    const std::string temp = platform::TempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(boost::filesystem::is_directory(temp));
}

TEST(SystemFolders, DocumentsFolderIsCreatedWhenMissing) {
    namespace fs = boost::filesystem;
    const fs::path home = fs::temp_directory_path() / fs::unique_path("vernith-home-%%%%-%%%%");
    fs::create_directories(home);
    const char* old = std::getenv("HOME");
    // Copied because the setenv below may invalidate the pointer from getenv; afterwards `old`
    // only tells a HOME that was set from one that was not.
    const std::string saved = old ? old : "";
    setenv("HOME", home.string().c_str(), 1);
    const std::wstring documents = platform::DocumentsFolder();
    if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
    EXPECT_TRUE(fs::is_directory(fs::path(documents)));
    EXPECT_EQ(fs::path(documents), home / "Documents");
    fs::remove_all(home);
}

}  // namespace
}  // namespace qel
