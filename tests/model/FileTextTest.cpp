#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CShaderProgramPart.h"
#include "model/FileText.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

TEST(FileText, OnlyRegularFilesAreRead) {
    test::CTempFolder folder;
    const std::string file = folder / "a.txt";
    test::WriteFile(file, "text");
    std::string text = "old";
    EXPECT_TRUE(ReadFileText(file, text));
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(ReadFileText(test::Wide(file), text));

    // A device never ends and a pipe never delivers: neither is read, and nothing hangs.
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A path that ends in a separator is a folder or nothing, even where a file has its name.
    for (const std::string& special : {std::string("/dev/zero"), fifo, folder.String(), folder / "absent",
                                       folder.String() + "/", file + "/"}) {
        SCOPED_TRACE(special);
        text = "old";
        EXPECT_FALSE(ReadFileText(special, text));
        EXPECT_EQ(text, "");
    }
}

TEST(FileText, ShaderPartNamingADeviceGivesAnEmptyStage) {
    test::CTempFolder folder;
    test::WriteFile(folder / "device.shaderpart",
                    R"({"id": "device_stage", "type": "complete", "implementation": "GLSL",
                        "vertex": "../../../../../../../../../../../../dev/zero", "fragment": "f.frag"})");
    test::WriteFile(folder / "f.frag", "#include \"../../../../../../../../../../../../dev/zero\"\nvoid main() {}\n");
    const auto part = CShaderProgramPart::CreatePart(folder / "device.shaderpart");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetVS(), "");
    EXPECT_EQ(part->GetFS(), "void main() {}\n");
}

}  // namespace
}  // namespace qel
