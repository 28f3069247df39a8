/*
 * Checks the platform helpers that create GUIDs and find the temporary and documents folders,
 * against the real system. The documents test redirects HOME for one call.
 */
#include <set>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/SystemFolders.h"

namespace qel {
namespace {

TEST(SystemFolders, GuidsAreRandomVersionFourAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        platform::GuidValue guid{};
        ASSERT_TRUE(platform::CreateGuid(guid));
        // The top four bits of data3 hold the version, so 0x4abc gives 4. The top two bits of
        // data4[0] are binary 10, so 0x80 to 0xBF give 2.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] >> 6, 2);
        seen.insert(std::string(reinterpret_cast<const char*>(&guid), sizeof guid));
    }
    EXPECT_EQ(seen.size(), 200u);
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
    // The text is copied because setenv may invalidate the pointer from getenv.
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
