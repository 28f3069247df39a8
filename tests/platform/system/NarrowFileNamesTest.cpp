/*
 * Checks that a file name with bytes that are not UTF-8 passes unchanged between narrow and wide
 * paths, and that an image with such a name can be found and loaded. The second test puts the
 * image under a temporary root, starts the manager there, and collects a shader part's textures
 * from an appearance that names the file.
 */
#include <map>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>

#include "CAppearanceInstance.h"
#include "CShaderProgramPart.h"
#include "CTranslateContext.h"
#include "platform/Paths.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

// A Latin-1 file name: the byte 0xE9 alone is no UTF-8.
const char* const kLatin1Name = "caf\xE9.png";

TEST(NarrowFileNames, PathsKeepBytesThatAreNotUtf8) {
    const boost::filesystem::path path(std::string("/textures/") + kLatin1Name);
    // The way from narrow to wide and back must return the same bytes; a conversion that dropped
    // or replaced 0xE9 would give a different path.
    EXPECT_EQ(platform::FileSystemPath(platform::WidePath(path)), path);
    EXPECT_EQ(platform::FileSystemPath(std::string(kLatin1Name)).string(), kLatin1Name);
}

TEST(NarrowFileNames, ATextureWhoseNameIsNotUtf8IsResolvedAndLoaded) {
    test::CStartedRoot root;
    const std::string file = root.folder / (std::string("Textures/") + kLatin1Name);
    // Written under a plain name and renamed, so the file's name holds exactly the byte 0xE9.
    test::WriteImage(root.folder / "Textures/plain.png", 3, 2);
    boost::filesystem::rename(root.folder / "Textures/plain.png", file);
    root.Start();

    EXPECT_EQ(root.manager.ResolvePath(kLatin1Name), file);

    CAppearanceInstance instance("m", "Generic");
    auto texture = std::make_shared<CAppearanceInstance>("latin1", "Bitmap");
    texture->SetProperty("texture_file", CPropertyValue::Create(std::string(kLatin1Name)));
    instance.SetProperty("diffuse_texture", CPropertyValue::Create(texture));

    CShaderProgramPart part(CShaderProgramPart::Snippet);
    part.SetImplematation("GLSL");
    // The sampler bears the name given to the texture appearance above, and the collected texture
    // is looked up under that name too.
    part.GetUniformsFS()["latin1"] = "sampler2D";
    part.SetHasTexture(true);
    CTranslateContext context;
    context.m_pManager = &root.manager;
    context.m_pInstance = &instance;
    std::map<std::string, CRefPtr<CTexture>> textures;
    ASSERT_TRUE(part.CollectTextures(context, textures));

    // The file's own texture, not the placeholder of a missing file.
    ASSERT_TRUE(textures["latin1"]);
    const CTexture& loaded = *textures["latin1"];
    EXPECT_EQ(GStdStringTrans::WstringToString(loaded.GetName()), file);
    // Width and height differ, so swapped dimensions could not pass for the 3 by 2 image written
    // above.
    ASSERT_EQ(loaded.GetImageSource().size(), 1u);
    EXPECT_EQ(loaded.GetImageSource().front()->Width(), 3u);
    EXPECT_EQ(loaded.GetImageSource().front()->Height(), 2u);
}

}  // namespace
}  // namespace qel
