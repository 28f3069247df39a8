// Image files that exist but cannot be read (an I/O error on every read) count as missing:
// the translation goes on without them instead of raising (the start-up's sky box is tested
// with the environment map).
#include <string>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "CAppearanceInstance.h"
#include "CMaterialLibrary.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;

class Facade : public CMaterialLibrary {};

TEST(UnreadableFiles, AnUnreadableTextureIsTranslatedAsAMissingOne) {
    test::CTempFolder root;
    test::WriteRoot(root.String());
    Facade facade;
    test::StartWithUserLibrary(facade, root.String());
    const auto material = facade.CreateMaterial("Generic", L"m");
    ASSERT_NE(material, nullptr);
    test::MakeUnreadable(root.Path() / "Textures/wood.png");
    material->GetDiffuseTexture()->SetTextureFile((root.Path() / "Textures/wood.png").string());
    EXPECT_NO_THROW(facade.UpdateMaterial(L"m"));
    EXPECT_TRUE(facade.GetStateSetbyID(L"m").valid());
}

}  // namespace
}  // namespace qel
