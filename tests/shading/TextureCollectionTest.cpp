/*
 * Checks what CollectTextures puts into a map from sampler name to texture when a shader part and
 * a material instance meet. The first fixture builds materials from nested texture appearances and
 * one small image on disk, and looks at naming, placeholders, texture types and sharing through
 * the texture manager. The second starts a root and looks at the textures the library makes
 * itself. Both follow the same path: set properties on the instance, declare samplers on a part,
 * fill a translate context, collect, then compare names, pointers or pixels.
 */
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureManager.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CShaderProgramPart.h"
#include "CTranslateContext.h"
#include "support/RootFolder.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using TextureMap = std::map<std::string, CRefPtr<CTexture>>;
using Lod = CAppearanceLibraryManager::EnShaderLevelOfDetail;

// The identifier is what a sampler name is matched against. The file property is set even when
// empty, while an empty type leaves texture_type absent, so such a texture exercises the default
// type.
std::shared_ptr<CAppearanceInstance> Texture(const std::string& id, const std::string& file = "",
                                             const std::string& type = "") {
    auto texture = std::make_shared<CAppearanceInstance>(id, "Bitmap");
    texture->SetProperty("texture_file", CPropertyValue::Create(file));
    if (!type.empty()) texture->SetProperty("texture_type", CPropertyValue::Create(type));
    return texture;
}

// A part whose fragment stage declares the given samplers.
std::shared_ptr<CShaderProgramPart> SamplingPart(const std::vector<std::string>& samplers) {
    auto part = std::make_shared<CShaderProgramPart>(CShaderProgramPart::Snippet);
    part->SetImplematation("GLSL");
    for (const std::string& sampler : samplers) part->GetUniformsFS()[sampler] = "sampler2D";
    // Collection depends on this flag: with it cleared, the declared samplers add nothing to the
    // map.
    part->SetHasTexture(true);
    return part;
}

// Gives a missing entry, a null entry and a real texture three distinct texts, so a failed
// comparison shows which one occurred, where at() would throw on a missing sampler.
std::wstring NameOf(const TextureMap& textures, const std::string& sampler) {
    const auto found = textures.find(sampler);
    if (found == textures.end()) return L"<no entry>";
    return found->second ? found->second->GetName() : L"<null>";
}

class TextureCollection : public ::testing::Test {
protected:
    void SetUp() override {
        m_wood = m_folder / "wood.png";
        test::WriteImage(m_wood, 4, 4);
    }

    // The map is taken by value, so the caller's copy stays unchanged and passing an earlier
    // result imitates a sequence of parts. The check is an EXPECT because gtest's ASSERT macros
    // need a function returning void.
    TextureMap Collect(CShaderProgramPart& part, TextureMap textures = TextureMap()) {
        CTranslateContext context;
        context.m_pManager = &m_manager;
        context.m_pInstance = &m_instance;
        EXPECT_TRUE(part.CollectTextures(context, textures));
        return textures;
    }

    test::CTempFolder m_folder;
    std::string m_wood;
    CAppearanceLibraryManager m_manager;
    CAppearanceInstance m_instance{"m", "Generic"};
};

TEST_F(TextureCollection, SamplersAreNamedByTheTextureIdentifierNotByThePropertyKey) {
    m_instance.SetProperty("a_texture", CPropertyValue::Create(Texture("sampled", m_wood)));
    m_instance.SetProperty("b_texture", CPropertyValue::Create(Texture("not_a_uniform", m_wood)));
    // A null texture pointer, and below it a plain string equal to a sampler's name, must be
    // passed over without failing the collection.
    m_instance.SetProperty("c_empty", CPropertyValue::Create(std::shared_ptr<CAppearanceInstance>()));
    m_instance.SetProperty("d_text", CPropertyValue::Create(std::string("sampled")));
    // Two textures of one identifier: the later key wins.
    m_instance.SetProperty("e_texture", CPropertyValue::Create(Texture("twice", m_wood)));
    m_instance.SetProperty("f_texture", CPropertyValue::Create(Texture("twice", "absent.png")));

    const auto part = SamplingPart({"sampled", "twice", "unused"});
    const TextureMap textures = Collect(*part);
    // Only "sampled" and "twice" have both a sampler and a texture. "not_a_uniform" lacks the
    // sampler and "unused" lacks the texture.
    EXPECT_EQ(textures.size(), 2u);
    EXPECT_EQ(NameOf(textures, "sampled"), GStdStringTrans::StringToWString(m_wood));
    // f_texture names a file that does not exist, so seeing the placeholder proves that it
    // replaced e_texture's readable file.
    EXPECT_EQ(NameOf(textures, "twice"), L"Empty2DTexture");
    EXPECT_EQ(NameOf(textures, "unused"), L"<no entry>");

    // A later part overwrites an earlier part's entry and keeps the others.
    m_instance.SetProperty("f_texture", CPropertyValue::Create(Texture("twice", m_wood)));
    // This part declares only "twice", so "sampled" can reach the result only through the map
    // passed in.
    const TextureMap later = Collect(*SamplingPart({"twice"}), textures);
    EXPECT_EQ(NameOf(later, "twice"), GStdStringTrans::StringToWString(m_wood));
    EXPECT_EQ(NameOf(later, "sampled"), GStdStringTrans::StringToWString(m_wood));
}

TEST_F(TextureCollection, PartWithoutTextureFlagLeavesTheMapAlone) {
    m_instance.SetProperty("diffuse_texture", CPropertyValue::Create(Texture("sampled", m_wood)));
    const auto part = SamplingPart({"sampled"});
    part->SetHasTexture(false);
    // An entry that no sampler or property mentions, with a name of its own, so that either its
    // removal or its replacement would show.
    const CRefPtr<CTexture> kept(new CTexture(L"kept"));
    for (Lod lod : {CAppearanceLibraryManager::LodFull, CAppearanceLibraryManager::LodFast,
                    CAppearanceLibraryManager::LodStandard}) {
        m_manager.SetShaderLevelOfDetail(lod);
        const TextureMap textures = Collect(*part, TextureMap{{"other", kept}});
        EXPECT_EQ(textures.size(), 1u);
        EXPECT_EQ(NameOf(textures, "other"), L"kept");
    }
}

TEST_F(TextureCollection, TextureTypeSelectsThePlaceholderAndTypesTheFileTexture) {
    struct Case {
        std::string typeText;
        int type;
        std::wstring placeholder;
    };
    // Type texts are case-sensitive: the lower-case cube map text falls back to 2D. The 1D and 3D
    // types share the cube map's placeholder.
    const Case cases[] = {
        {"", CTexture::TEXTURE_2D, L"Empty2DTexture"},
        {"TEX_TYPE_2D", CTexture::TEXTURE_2D, L"Empty2DTexture"},
        {"tex_type_cube_map", CTexture::TEXTURE_2D, L"Empty2DTexture"},
        {"TEX_TYPE_1D", CTexture::TEXTURE_1D, L"EmptyCubeTexture"},
        {"TEX_TYPE_3D", CTexture::TEXTURE_3D, L"EmptyCubeTexture"},
        {"TEX_TYPE_CUBE_MAP", CTexture::TEXTURE_CUBE_MAP, L"EmptyCubeTexture"},
    };
    const auto part = SamplingPart({"t"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeText);
        m_instance.SetProperty("t", CPropertyValue::Create(Texture("t", "", c.typeText)));
        EXPECT_EQ(NameOf(Collect(*part), "t"), c.placeholder);

        m_instance.SetProperty("t", CPropertyValue::Create(Texture("t", m_wood, c.typeText)));
        const TextureMap textures = Collect(*part);
        // The name is the file's path for each type, even though the first case has already loaded
        // that file as 2D. Only the type tells the results apart, and this assertion also guards
        // the at() below.
        ASSERT_EQ(NameOf(textures, "t"), GStdStringTrans::StringToWString(m_wood));
        EXPECT_EQ(textures.at("t")->GetTextureType(), c.type);
    }
}

TEST_F(TextureCollection, AnotherTypeOfASharedFileGetsATextureOfItsOwn) {
    // Material "m" samples the file as a 2D texture, material "b" the same file as a cube map.
    m_instance.SetProperty("diffuse_texture", CPropertyValue::Create(Texture("t", m_wood)));
    CAppearanceInstance cubeMaterial("b", "Generic");
    cubeMaterial.SetProperty("diffuse_texture", CPropertyValue::Create(Texture("t", m_wood, "TEX_TYPE_CUBE_MAP")));
    const auto part = SamplingPart({"t"});

    // The order matters: collecting the 2D material first makes the texture registered under this
    // path a 2D one, so the cube map request then meets an existing texture of another type.
    const TextureMap flat = Collect(*part);
    // The fixture's Collect is tied to m_instance, so the second material needs a context filled
    // by hand, with the same manager.
    CTranslateContext context;
    context.m_pManager = &m_manager;
    context.m_pInstance = &cubeMaterial;
    TextureMap cube;
    ASSERT_TRUE(part->CollectTextures(context, cube));

    const CTexture* shared = CTextureManager::GetInstance()->FindTexture(GStdStringTrans::StringToWString(m_wood));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(flat.at("t").get(), shared);
    EXPECT_EQ(shared->GetTextureType(), CTexture::TEXTURE_2D);
    // Still one image, so the cube map request added nothing to the shared texture.
    ASSERT_EQ(shared->GetImageSource().size(), 1u);

    const CTexture& own = *cube.at("t");
    EXPECT_NE(&own, shared);
    EXPECT_EQ(own.GetTextureType(), CTexture::TEXTURE_CUBE_MAP);
    EXPECT_EQ(own.GetName(), shared->GetName());
    // The lists hold pointers, so equality means that both textures use the same image objects.
    EXPECT_EQ(own.GetImageSource(), shared->GetImageSource());

    // The 2D material collected again still gets the shared 2D texture.
    EXPECT_EQ(Collect(*part).at("t").get(), shared);
    EXPECT_EQ(shared->GetTextureType(), CTexture::TEXTURE_2D);
}

TEST_F(TextureCollection, PlaceholderIsAGreyAndWhiteCheckerboard) {
    m_instance.SetProperty("diffuse_texture", CPropertyValue::Create(Texture("sampled", "absent.png")));
    const TextureMap textures = Collect(*SamplingPart({"sampled"}));
    ASSERT_EQ(NameOf(textures, "sampled"), L"Empty2DTexture");
    // The reference stays valid through the second collection because the map above holds a
    // counted pointer to the texture.
    const CTexture& placeholder = *textures.at("sampled");
    ASSERT_EQ(placeholder.GetImageSource().size(), 1u);
    const CImage& image = *placeholder.GetImageSource().front();
    ASSERT_EQ(image.Width(), 4u);
    ASSERT_EQ(image.Height(), 4u);
    ASSERT_EQ(image.GetPixelFormat(), PIXEL_FORMAT_R8G8B8A8);
    // 4 x 4 texels of 4 bytes make 64, so rows have no padding and the offsets below hold.
    ASSERT_EQ(image.GetDataSize(), 64u);
    const auto* bytes = static_cast<const unsigned char*>(image.GetData());
    for (unsigned int y = 0; y < 4; ++y) {
        for (unsigned int x = 0; x < 4; ++x) {
            // Texel (0,0) has an even sum and is 127, (1,0) is 255, and (1,1) is 127 again.
            const unsigned char level = (x + y) % 2 == 0 ? 127 : 255;
            const unsigned char* texel = bytes + (y * 4 + x) * 4;
            EXPECT_EQ(texel[0], level) << x << "," << y;
            EXPECT_EQ(texel[1], level) << x << "," << y;
            EXPECT_EQ(texel[2], level) << x << "," << y;
            EXPECT_EQ(texel[3], 255) << x << "," << y;
        }
    }
    // A second collection does not stack another image onto the cached placeholder.
    Collect(*SamplingPart({"sampled"}));
    EXPECT_EQ(placeholder.GetImageSource().size(), 1u);
}

// The textures the library makes depend on the level of detail and replace only entries
// that a texture appearance of the same identifier made.
class MadeTextures : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.Start();
        m_root.manager.UsePreEnvironmentMap(true);
        const auto* levels = m_root.manager.GetLodEnvironmentMap();
        ASSERT_TRUE(levels);
        // Indices 0 to 5 must exist because a test reads levels[5]. A fatal failure in SetUp keeps
        // gtest from running the test body.
        ASSERT_EQ(levels->size(), 6u);
        // None of these textures names a file, so each first receives a placeholder, and a
        // different texture found later must have come from the library.
        m_instance.SetProperty("env1", CPropertyValue::Create(Texture("envTexture1")));
        m_instance.SetProperty("env5", CPropertyValue::Create(Texture("envTexture5")));
        m_instance.SetProperty("table", CPropertyValue::Create(Texture("HammersleyTable")));
        // "envTexture3" is sampled but no texture appearance bears its identifier.
        m_part = SamplingPart({"envTexture1", "envTexture3", "envTexture5", "HammersleyTable"});
    }

    // The level is set on the manager before collecting because it decides which made textures are
    // placed. Each call starts from an empty map, so nothing carries over from another level.
    TextureMap Collect(Lod lod) {
        m_root.manager.SetShaderLevelOfDetail(lod);
        CTranslateContext context;
        context.m_pManager = &m_root.manager;
        context.m_pInstance = &m_instance;
        TextureMap textures;
        EXPECT_TRUE(m_part->CollectTextures(context, textures));
        return textures;
    }

    // Members are destroyed in reverse order, so the started root outlives the instance and the
    // part.
    test::CStartedRoot m_root;
    CAppearanceInstance m_instance{"m", "Generic"};
    std::shared_ptr<CShaderProgramPart> m_part;
};

TEST_F(MadeTextures, FullAndStandardLevelsPlaceTheEnvironmentLevels) {
    for (Lod lod : {CAppearanceLibraryManager::LodFull, CAppearanceLibraryManager::LodStandard}) {
        SCOPED_TRACE(static_cast<int>(lod));
        const TextureMap textures = Collect(lod);
        const auto& levels = *m_root.manager.GetLodEnvironmentMap();
        EXPECT_EQ(textures.size(), 3u);
        // The number in the identifier is the index into the levels, and the comparison is by
        // pointer, so an equal copy would not pass.
        EXPECT_EQ(textures.at("envTexture1"), levels[1]);
        EXPECT_EQ(textures.at("envTexture5"), levels[5]);
        EXPECT_EQ(textures.count("envTexture3"), 0u);
        // The sampling table is placed at the fast level only, so its placeholder remains at these
        // two.
        EXPECT_EQ(NameOf(textures, "HammersleyTable"), L"Empty2DTexture");
    }
    // Without six levels the first pass's placeholders stay.
    m_root.manager.UsePreEnvironmentMap(false);
    const TextureMap textures = Collect(CAppearanceLibraryManager::LodFull);
    EXPECT_EQ(NameOf(textures, "envTexture1"), L"Empty2DTexture");
}

TEST_F(MadeTextures, FastLevelPlacesTheSamplingTableOnce) {
    const TextureMap textures = Collect(CAppearanceLibraryManager::LodFast);
    // Six levels are available here too, yet the fast level leaves the environment placeholders in
    // place.
    EXPECT_EQ(NameOf(textures, "envTexture1"), L"Empty2DTexture");
    ASSERT_EQ(NameOf(textures, "HammersleyTable"), L"hammersleyTable");
    const CTexture& table = *textures.at("HammersleyTable");
    ASSERT_EQ(table.GetImageSource().size(), 1u);

    const CImage& image = *table.GetImageSource().front();
    ASSERT_EQ(image.Width(), 64u);
    ASSERT_EQ(image.Height(), 1u);
    ASSERT_EQ(static_cast<int>(image.GetPixelFormat()), 33);
    // Texel i holds the radical inverse in its first float, however wide the format's texel.
    const std::size_t floatsPerTexel = CImage::BytesPerPixel(image.GetPixelFormat()) / sizeof(float);
    ASSERT_GE(floatsPerTexel, 1u);
    ASSERT_EQ(image.GetDataSize(), 64 * floatsPerTexel * sizeof(float));
    std::vector<float> texels(64 * floatsPerTexel);
    // The size check above guarantees that the copy fills the vector exactly, and copying avoids
    // reading the image's bytes through a float pointer.
    std::memcpy(texels.data(), image.GetData(), image.GetDataSize());
    // This is the spacing of floats between 0.125 and 0.25, so a sum such as 0.125f + tiny is
    // exact and differs from 0.125f. That allows comparison without a tolerance.
    const float tiny = std::ldexp(1.0f, -26);
    // Each value is the index's bits mirrored behind the binary point, less 1 once that reaches
    // one half, with tiny added in some rows. Index 5 is 101, mirrored 0.101 = 0.625, expected as
    // -0.375. Index 62 is 111110, mirrored 0.011111 = 31/64 = 0.484375. Odd indices are therefore
    // the negative ones.
    const std::map<int, float> telling = {
        {0, tiny},           {1, -0.5f},
        {2, 0.25f},          {3, -0.25f + tiny},
        {4, 0.125f + tiny},  {5, -0.375f},
        {32, std::ldexp(1.0f, -6) + tiny}, {33, -0.484375f},
        {62, 0.484375f},     {63, -std::ldexp(1.0f, -6) + tiny},
    };
    for (const auto& row : telling) EXPECT_EQ(texels[row.first * floatsPerTexel], row.second) << "texel " << row.first;

    // Later translations find the table made and add no image to it.
    Collect(CAppearanceLibraryManager::LodFast);
    Collect(CAppearanceLibraryManager::LodFast);
    EXPECT_EQ(table.GetImageSource().size(), 1u);
}

}  // namespace
}  // namespace qel
