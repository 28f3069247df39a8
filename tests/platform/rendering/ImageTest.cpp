/*
 * Checks images, textures and the texture cache with files in a temporary folder and texel buffers
 * built in memory. Pictures come from a formula, so the expected texel at a position can be worked
 * out by hand, and they are written without the image class so that loading is tested apart from
 * saving. Reference counts are checked along the way: a new image or texture starts with none, a
 * texture holds its images, and the cache holds its textures. The cache is one shared instance, so
 * its fixture empties it before and after each test.
 */
#include <cstring>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <kernou/Color.h>
#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureManager.h>

#include "platform/rendering/RenderingTestSupport.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using test::CountedImage;
using test::Wide;

// A width x height RGBA picture whose texel (x, y) is (10x, 20y, 7, 255).
std::vector<unsigned char> Gradient(int width, int height) {
    // Texels go row by row, four bytes each. The values fit a byte up to x = 25 and y = 12; beyond
    // that the cast would wrap them.
    std::vector<unsigned char> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            texels.push_back(static_cast<unsigned char>(10 * x));
            texels.push_back(static_cast<unsigned char>(20 * y));
            texels.push_back(7);
            texels.push_back(255);
        }
    return texels;
}

// Writes a PNG made by the test's own encoder call, independent of CImage::SaveToFile.
std::string WritePng(const test::CTempFolder& folder, const std::string& name, int width, int height) {
    const std::string path = folder / name;
    const std::vector<unsigned char> texels = Gradient(width, height);
    // The last argument is the length of a row in bytes, four per texel. EXPECT is used because
    // the ASSERT macros return without a value and so cannot stand in a function that returns a
    // string.
    EXPECT_NE(stbi_write_png(path.c_str(), width, height, 4, texels.data(), width * 4), 0);
    return path;
}

std::string FirstBytes(const std::string& path, std::size_t count) {
    std::string bytes = test::ReadFile(path);
    // substr stops at the end of the text, so a file shorter than count gives a shorter string and
    // a failed comparison, not an exception.
    return bytes.substr(0, count);
}

class ImageFileTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test. The tests that count directory entries rely
    // on the folder holding nothing but what they put there.
    test::CTempFolder m_folder;
};

TEST_F(ImageFileTest, LoadsScalesSavesAndLoadsBackWithTheNewSize) {
    const std::string source = WritePng(m_folder, "gradient.png", 8, 4);
    CRefPtr<CImage> image(CImage::CreateImageByFile(Wide(source)));
    ASSERT_TRUE(image.valid());
    EXPECT_TRUE(image->IsValid());
    EXPECT_EQ(image->Width(), 8u);
    EXPECT_EQ(image->Height(), 4u);
    EXPECT_EQ(image->GetPixelFormat(), PIXEL_FORMAT_R8G8B8A8);
    // By the formula, texel (3, 2) is (10 * 3, 20 * 2, 7, 255).
    EXPECT_EQ(image->GetPixel(3, 2), CColor(30, 40, 7, 255));

    CRefPtr<CImage> half(image->ScaleToImage(4, 2));
    ASSERT_TRUE(half.valid());
    EXPECT_NE(half.get(), image.get());
    EXPECT_EQ(half->GetRefCount(), 1);  // only ours: a new image comes without a reference
    EXPECT_EQ(half->Width(), 4u);
    EXPECT_EQ(half->Height(), 2u);
    EXPECT_EQ(image->Width(), 8u);  // the source is left as it was

    // Scale changes the image in place, unlike ScaleToImage. From 8 x 4 to 3 x 5 one side shrinks
    // while the other grows, so the proportions are not kept.
    ASSERT_TRUE(image->Scale(3, 5));
    EXPECT_EQ(image->Width(), 3u);
    EXPECT_EQ(image->Height(), 5u);
    EXPECT_EQ(image->GetDataSize(), 3u * 5u * 4u);

    // Each extension picks its encoder; the file's first bytes show which one wrote it.
    struct Case {
        const char* name;
        const char* magic;
    };
    // Upper-case "JPG" shows that the case of the extension does not matter, and an unknown
    // extension falls back to PNG. TGA has no signature at its start, hence the null: that file is
    // only checked by loading it back.
    const Case cases[] = {
        {"out.png", "\x89PNG"}, {"out.JPG", "\xFF\xD8"}, {"out.jpeg", "\xFF\xD8"},
        {"out.bmp", "BM"},      {"out.tga", nullptr},    {"out.unknown", "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = m_folder / c.name;
        ASSERT_TRUE(image->SaveToFile(Wide(target)));
        if (c.magic) {
            EXPECT_EQ(FirstBytes(target, std::strlen(c.magic)), c.magic);
        }
        CRefPtr<CImage> back(CImage::CreateImageByFile(Wide(target)));
        ASSERT_TRUE(back.valid());
        // Only the size is compared, since JPEG is lossy and its texels need not come back equal.
        EXPECT_EQ(back->Width(), 3u);
        EXPECT_EQ(back->Height(), 5u);
    }
    // Nothing but the saved files is left in the folder (no temporary leftovers).
    std::size_t files = 0;
    for (fs::directory_iterator it(m_folder.Path()), end; it != end; ++it) ++files;
    // The source picture and the six saved files make 7; a temporary file left by a save would
    // raise the count.
    EXPECT_EQ(files, 1u + sizeof(cases) / sizeof(cases[0]));
}

TEST_F(ImageFileTest, ContentDecidesWhetherAFileIsAnImage) {
    test::WriteFile(m_folder / "not-an-image.png", "just some text, not a picture\n");
    test::WriteFile(m_folder / "empty.png", "");
    const std::string png = WritePng(m_folder, "real.png", 2, 2);
    // A real PNG under a .txt name: it must load, just as the text file named .png must not.
    fs::copy_file(png, m_folder / "real-picture.txt");
    fs::create_directory(m_folder / "folder.png");
    test::MakeUnreadable(m_folder / "unreadable.png");

    // Each kind of failure, from wrong content to a missing file or a folder, gives a null
    // pointer, so callers need one check only.
    EXPECT_EQ(CImage::CreateImageByFile(Wide(m_folder / "not-an-image.png")), nullptr);
    EXPECT_EQ(CImage::CreateImageByFile(Wide(m_folder / "empty.png")), nullptr);
    EXPECT_EQ(CImage::CreateImageByFile(Wide(m_folder / "missing.png")), nullptr);
    EXPECT_EQ(CImage::CreateImageByFile(Wide(m_folder / "folder.png")), nullptr);
    EXPECT_EQ(CImage::CreateImageByFile(Wide(m_folder / "unreadable.png")), nullptr);
    CRefPtr<CImage> renamed(CImage::CreateImageByFile(Wide(m_folder / "real-picture.txt")));
    ASSERT_TRUE(renamed.valid());
    EXPECT_EQ(renamed->Width(), 2u);
}

TEST_F(ImageFileTest, FailedSaveLeavesNothingBehind) {
    CRefPtr<CImage> empty(new CImage());
    // An image without texels is refused, and not even an empty file appears at the target.
    EXPECT_FALSE(empty->SaveToFile(Wide(m_folder / "empty.png")));
    EXPECT_FALSE(fs::exists(m_folder / "empty.png"));

    CRefPtr<CImage> image(new CImage());
    // Null data with a valid size gives a 2 x 2 image of zeros, so the saves below fail because of
    // their target and not because of the image.
    ASSERT_TRUE(image->SetData(nullptr, 2, 2, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    // Saving does not create missing parent folders.
    EXPECT_FALSE(image->SaveToFile(Wide(m_folder / "missing-folder/out.png")));
    EXPECT_FALSE(fs::exists(m_folder / "missing-folder"));

    // A folder in the way: the save fails and the folder stays as it was.
    fs::create_directories(m_folder / "taken.png/inside");
    EXPECT_FALSE(image->SaveToFile(Wide(m_folder / "taken.png")));
    EXPECT_TRUE(fs::is_directory(m_folder / "taken.png/inside"));
    std::size_t entries = 0;
    for (fs::directory_iterator it(m_folder.Path()), end; it != end; ++it) ++entries;
    // The one entry is taken.png itself; a temporary file from either failed save would make it
    // two.
    EXPECT_EQ(entries, 1u);
}

TEST(Image, SetDataCopiesTheTexelsAndRefusesBadInput) {
    std::vector<unsigned char> texels = Gradient(3, 2);
    CRefPtr<CImage> image(new CImage());
    EXPECT_FALSE(image->IsValid());
    EXPECT_EQ(image->GetData(), nullptr);
    ASSERT_TRUE(image->SetData(texels.data(), 3, 2, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    texels.assign(texels.size(), 0);  // the image holds its own copy
    EXPECT_EQ(image->GetPixel(2, 1), CColor(20, 20, 7, 255));
    // 3 x 2 texels of 4 bytes are 24 bytes, stored without gaps between rows.
    EXPECT_EQ(std::memcmp(image->GetData(), Gradient(3, 2).data(), 24), 0);

    // Rows with padding: only the texels are taken.
    const unsigned char padded[] = {1, 2, 3, 4, 99, 99, 5, 6, 7, 8, 99, 99};
    // The last argument is the row length in bytes: 4 for the texel and 2 of padding, so row 1
    // starts at byte 6 with the value 5. Passing 0 means that rows follow each other without
    // padding.
    ASSERT_TRUE(image->SetData(padded, 1, 2, 1, PIXEL_FORMAT_R8G8B8A8, 6));
    EXPECT_EQ(image->GetPixel(0, 1), CColor(5, 6, 7, 8));

    // Read as 4 x 2, texel (1, 0) is 0.5, and 0.5 * 255 = 127.5 rounds up to 128. Texel (0, 1) is
    // 2.0 and (1, 1) is -1.0; these lie outside 0 to 1 and are cut to 255 and 0.
    const float floats[8] = {0.0f, 0.5f, 1.0f, 1.0f, 2.0f, -1.0f, 0.25f, 0.0f};
    ASSERT_TRUE(image->SetData(floats, 4, 2, 1, PIXEL_FORMAT_R32_FLOAT, 0));
    EXPECT_EQ(image->GetPixelFormat(), PIXEL_FORMAT_R32_FLOAT);
    EXPECT_EQ(image->GetDataSize(), sizeof(floats));
    EXPECT_EQ(std::memcmp(image->GetData(), floats, sizeof(floats)), 0);
    // A float texel reads back as a grey, clamped to the byte range.
    EXPECT_EQ(image->GetPixel(1, 0), CColor(128, 128, 128, 255));
    EXPECT_EQ(image->GetPixel(0, 1), CColor(255, 255, 255, 255));
    EXPECT_EQ(image->GetPixel(1, 1), CColor(0, 0, 0, 255));

    // Refused calls leave the float image untouched.
    EXPECT_FALSE(image->SetData(padded, 0, 2, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    EXPECT_FALSE(image->SetData(padded, 1, 2, 0, PIXEL_FORMAT_R8G8B8A8, 0));
    EXPECT_FALSE(image->SetData(padded, 1, 2, 1, PIXEL_FORMAT_UNKNOWN, 0));
    // Two texels need 8 bytes, so a row length of 4 is too short.
    EXPECT_FALSE(image->SetData(padded, 2, 1, 1, PIXEL_FORMAT_R8G8B8A8, 4));
    // The size would be 100000 * 100000 * 4 = 40,000,000,000 bytes. In 32 bits that wraps to
    // 1,345,294,336, a size that looks plausible, so the product has to be checked before memory
    // is taken.
    EXPECT_FALSE(image->SetData(nullptr, 100000, 100000, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    EXPECT_EQ(image->Width(), 4u);
    EXPECT_EQ(image->GetPixelFormat(), PIXEL_FORMAT_R32_FLOAT);
}

TEST(Image, FillSetsEveryTexelAndScalingRefusesEmptySizes) {
    CRefPtr<CImage> empty(new CImage());
    // Without texels there is nothing to fill or scale, and the calls report that with false or
    // null.
    EXPECT_FALSE(empty->Fill(CColor(1, 2, 3, 4)));
    EXPECT_FALSE(empty->Scale(2, 2));
    EXPECT_EQ(empty->ScaleToImage(2, 2), nullptr);

    CRefPtr<CImage> image(new CImage());
    ASSERT_TRUE(image->SetData(nullptr, 4, 3, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    EXPECT_EQ(image->GetPixel(3, 2), CColor(0, 0, 0, 0));
    ASSERT_TRUE(image->Fill(CColor(10, 20, 30, 40)));
    for (unsigned int y = 0; y < 3; ++y)
        for (unsigned int x = 0; x < 4; ++x) EXPECT_EQ(image->GetPixel(x, y), CColor(10, 20, 30, 40));

    // A uniform colour survives resampling unchanged.
    ASSERT_TRUE(image->Scale(7, 2));
    // The last texel is the one to look at: at the border a resampling filter reaches past the
    // edge, and weights that did not add up to 1 there would darken the colour.
    EXPECT_EQ(image->GetPixel(6, 1), CColor(10, 20, 30, 40));
    EXPECT_FALSE(image->Scale(0, 2));
    EXPECT_FALSE(image->Scale(2, 0));
    EXPECT_EQ(image->ScaleToImage(0, 0), nullptr);
    // The refused sizes leave the earlier 7 x 2 result in place.
    EXPECT_EQ(image->Width(), 7u);

    CRefPtr<CImage> floats(new CImage());
    ASSERT_TRUE(floats->SetData(nullptr, 2, 2, 1, PIXEL_FORMAT_R32_FLOAT, 0));
    // One channel: the colour's red component.
    ASSERT_TRUE(floats->Fill(CColor(255, 0, 255, 255)));
    // The pointer looks into the image's own buffer and is read only before the next Scale, which
    // needs room for 16 floats where there were 4.
    const float* texel = static_cast<const float*>(floats->GetData());
    EXPECT_FLOAT_EQ(texel[3], 1.0f);
    ASSERT_TRUE(floats->Scale(4, 4));
    EXPECT_EQ(floats->GetDataSize(), 16 * sizeof(float));
    EXPECT_EQ(floats->GetPixel(3, 3), CColor(255, 255, 255, 255));
}

// SetImageSource takes a list only when every image in it can be drawn.
TEST(Texture, SetImageSourceRefusesListsWithNothingToDraw) {
    CRefPtr<CImage> good(new CImage());
    ASSERT_TRUE(good->SetData(nullptr, 1, 1, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    CRefPtr<CImage> invalid(new CImage());

    CRefPtr<CTexture> texture(new CTexture(L"faces", CTexture::TEXTURE_CUBE_MAP));
    ASSERT_TRUE(texture->AddImage(good.get()));
    // The good image comes first in two of the lists, so code that added images until it met a bad
    // one would leave a changed texture behind.
    const CTexture::ImageList refused[] = {
        {},
        {good, CRefPtr<CImage>()},
        {invalid},
        {good, invalid},
    };
    for (const CTexture::ImageList& list : refused) {
        // A refused list changes nothing: the texture keeps the single image it had.
        EXPECT_FALSE(texture->SetImageSource(list));
        ASSERT_EQ(texture->GetImageSource().size(), 1u);
        EXPECT_EQ(texture->GetImageSource()[0], good);
    }
    EXPECT_FALSE(texture->AddImage(nullptr));
    EXPECT_EQ(texture->GetImageSource().size(), 1u);

    CRefPtr<CImage> other(new CImage());
    ASSERT_TRUE(other->SetData(nullptr, 1, 1, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    // An accepted list replaces the old one instead of adding to it, and keeps order and
    // duplicates: the result is 3 images, not 4.
    ASSERT_TRUE(texture->SetImageSource({other, good, other}));
    ASSERT_EQ(texture->GetImageSource().size(), 3u);
    EXPECT_EQ(texture->GetImageSource()[0], other);
    EXPECT_EQ(texture->GetImageSource()[1], good);
    EXPECT_EQ(other->GetRefCount(), 3);  // ours and two of the texture's
}

TEST(Texture, KeepsItsImagesAliveUntilItGoes) {
    int deaths = 0;
    // The raw pointer stays usable only as long as holder has its reference.
    CTexture* texture = new CTexture(L"t");
    EXPECT_EQ(texture->GetRefCount(), 0);
    CRefPtr<CTexture> holder(texture);
    CImage* image = new CountedImage(&deaths);
    EXPECT_EQ(image->GetRefCount(), 0);
    ASSERT_TRUE(texture->AddImage(image));
    EXPECT_EQ(image->GetRefCount(), 1);
    EXPECT_EQ(texture->GetName(), L"t");
    EXPECT_EQ(texture->GetTextureType(), CTexture::TEXTURE_2D);
    texture->SetTextureType(CTexture::TEXTURE_CUBE_MAP);
    // The cube map type has the value 3, the number that the texture manager tests pass as the
    // type.
    EXPECT_EQ(texture->GetTextureType(), 3);
    EXPECT_EQ(deaths, 0);
    // Drops the last reference to the texture, which in turn drops the only one to the image, so a
    // single assignment ends both.
    holder = nullptr;
    EXPECT_EQ(deaths, 1);
}

class TextureManagerTest : public ::testing::Test {
protected:
    // Textures left by another test would answer to the same names and upset the exact counts
    // checked below.
    void SetUp() override { CTextureManager::GetInstance()->Clear(); }
    void TearDown() override { CTextureManager::GetInstance()->Clear(); }

    CTextureManager* m_manager = CTextureManager::GetInstance();
    test::CTempFolder m_folder;
};

TEST_F(TextureManagerTest, OneTexturePerNameWhicheverWayItIsAskedFor) {
    EXPECT_EQ(CTextureManager::GetInstance(), m_manager);
    CTexture* cube = m_manager->GetOrCreateTexture(L"envLevel0", 3, 0, 1);
    ASSERT_NE(cube, nullptr);
    // The returned pointer is borrowed. A caller that wants the texture to outlive its cache entry
    // must take a reference of its own.
    EXPECT_EQ(cube->GetRefCount(), 1);  // the cache's own reference
    EXPECT_EQ(cube->GetTextureType(), 3);
    EXPECT_TRUE(cube->GetImageSource().empty());
    EXPECT_EQ(m_manager->GetOrCreateTexture(L"envLevel0", 3, 0, 1), cube);
    EXPECT_NE(m_manager->GetOrCreateTexture(L"envLevel1", 3, 0, 1), cube);
    // The empty name is a key like any other and counts as one of the four textures at the end.
    EXPECT_NE(m_manager->GetOrCreateTexture(L"", 3, 0, 1), nullptr);

    CTexture* placeholder = m_manager->CreateNamedTexture(L"Empty2DTexture", 1, 4, 4, 1, 28, 1, 5);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetName(), L"Empty2DTexture");
    EXPECT_EQ(placeholder->GetWidth(), 4);
    EXPECT_EQ(placeholder->GetPixelFormat(), 28);
    CRefPtr<CImage> image(new CImage());
    ASSERT_TRUE(image->SetData(nullptr, 4, 4, 1, PIXEL_FORMAT_R8G8B8A8, 0));
    placeholder->AddImage(image.get());
    // Asked again, the same texture comes back with the images it already holds.
    CTexture* again = m_manager->CreateNamedTexture(L"Empty2DTexture", 1, 4, 4, 1, 28, 1, 5);
    EXPECT_EQ(again, placeholder);
    ASSERT_EQ(again->GetImageSource().size(), 1u);
    // The name alone decides: type 3 is asked for, but the existing texture comes back and keeps
    // type 1.
    EXPECT_EQ(m_manager->GetOrCreateTexture(L"Empty2DTexture", 3, 0, 1), placeholder);
    EXPECT_EQ(placeholder->GetTextureType(), 1);

    EXPECT_EQ(m_manager->FindTexture(L"envLevel1")->GetName(), L"envLevel1");
    // FindTexture only looks and adds no entry, so the count stays at 4: envLevel0, envLevel1, the
    // empty name and Empty2DTexture.
    EXPECT_EQ(m_manager->FindTexture(L"envLevel2"), nullptr);
    EXPECT_EQ(m_manager->GetTextureCount(), 4u);
}

TEST_F(TextureManagerTest, LoadTextureGivesAFileItsTextureOrNothing) {
    const std::wstring png = Wide(WritePng(m_folder, "wood.png", 6, 3));
    CTexture* texture = m_manager->LoadTexture(png, 1);
    ASSERT_NE(texture, nullptr);
    // The path as given is both the texture's name and its key in the cache, so a second load of
    // the same path returns the same object.
    EXPECT_EQ(texture->GetName(), png);
    EXPECT_EQ(texture->GetTextureType(), 1);
    ASSERT_EQ(texture->GetImageSource().size(), 1u);
    EXPECT_EQ(texture->GetImageSource()[0]->Width(), 6u);
    EXPECT_EQ(texture->GetImageSource()[0]->Height(), 3u);
    EXPECT_EQ(m_manager->LoadTexture(png, 1), texture);

    test::WriteFile(m_folder / "notes.jpg", "plain text");
    const std::wstring text = Wide(m_folder / "notes.jpg");
    EXPECT_EQ(m_manager->LoadTexture(text, 1), nullptr);
    EXPECT_EQ(m_manager->LoadTexture(Wide(m_folder / "missing.png"), 1), nullptr);
    // A failed load leaves no empty texture under the file's name; only the PNG is counted.
    EXPECT_EQ(m_manager->FindTexture(text), nullptr);
    EXPECT_EQ(m_manager->GetTextureCount(), 1u);
}

TEST_F(TextureManagerTest, TheCacheHoldsOneReferenceAndReleasesItOnRemoval) {
    CRefPtr<CTexture> kept(m_manager->GetOrCreateTexture(L"kept", 1, 0, 1));
    // One reference belongs to the cache and one to kept, so removal brings the count to 1 and the
    // texture lives on.
    EXPECT_EQ(kept->GetRefCount(), 2);
    EXPECT_TRUE(m_manager->RemoveTexture(L"kept"));
    EXPECT_FALSE(m_manager->RemoveTexture(L"kept"));
    EXPECT_EQ(kept->GetRefCount(), 1);
    // A name asked for after removal gets a fresh texture.
    EXPECT_NE(m_manager->GetOrCreateTexture(L"kept", 1, 0, 1), kept.get());
}

}  // namespace
}  // namespace qel
