// The textures a shader program part samples: file textures of the appearance's texture
// appearances, placeholders where a file is missing, and the textures the library makes
// itself (the environment levels or the sampling table).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureManager.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CShaderProgramPart.h"
#include "CTranslateContext.h"
#include "MaterialKeys.h"

namespace qel {

namespace {

const char* const kEmpty2DTexture = "Empty2DTexture";
const char* const kEmptyCubeTexture = "EmptyCubeTexture";
const char* const kSamplingTableSampler = "HammersleyTable";
const wchar_t* const kSamplingTableTexture = L"hammersleyTable";
const char* const kEnvironmentSampler = "envTexture";
const int kSamplingTableSize = 64;
const int kEnvironmentLevels = 6;

// The creation parameters the translation gives its own textures; the rendering core has no
// names for flags and usage.
const int kPlaceholderSize = 4;       // texels along each side of the placeholder
const int kPlaceholderMipLevels = 1;
const int kPlaceholderFlags = 1;
const int kSamplingTableMipLevels = 2;
const int kSamplingTableFlags = 0;
const int kSampledUsage = 5;  // a texture that shaders sample
// Image layout: one layer, rows packed without padding.
const unsigned int kOneLayer = 1;
const unsigned int kPackedRows = 0;

// The rendering core's number for the text of "texture_type"; the comparison is exact.
int TextureTypeOf(const std::string& typeText) {
    if (typeText == "TEX_TYPE_1D") return CTexture::TEXTURE_1D;
    if (typeText == "TEX_TYPE_3D") return CTexture::TEXTURE_3D;
    if (typeText == "TEX_TYPE_CUBE_MAP") return CTexture::TEXTURE_CUBE_MAP;
    return CTexture::TEXTURE_2D;
}

// The 4 x 4 placeholder of a sampler whose file is missing: grey where column + row is even,
// white where it is odd, so a missing texture shows as a visible pattern.
CTexture* PlaceholderTexture(int type) {
    CTexture* texture = CTextureManager::GetInstance()->CreateNamedTexture(
        GStdStringTrans::StringToWString(type == CTexture::TEXTURE_2D ? kEmpty2DTexture : kEmptyCubeTexture), type,
        kPlaceholderSize, kPlaceholderSize, kPlaceholderMipLevels, PIXEL_FORMAT_R8G8B8A8, kPlaceholderFlags,
        kSampledUsage);
    if (!texture || !texture->GetImageSource().empty()) return texture;

    unsigned char texels[kPlaceholderSize * kPlaceholderSize * 4];
    for (int y = 0; y < kPlaceholderSize; ++y) {
        for (int x = 0; x < kPlaceholderSize; ++x) {
            unsigned char* texel = texels + (y * kPlaceholderSize + x) * 4;
            const unsigned char level = (x + y) % 2 == 0 ? 127 : 255;
            texel[0] = texel[1] = texel[2] = level;
            texel[3] = 255;
        }
    }
    const CRefPtr<CImage> image(new CImage());
    image->SetData(texels, kPlaceholderSize, kPlaceholderSize, kOneLayer, PIXEL_FORMAT_R8G8B8A8, kPackedRows);
    texture->AddImage(image.get());
    return texture;
}

// The file texture of a texture appearance, or null when its file is not found or holds
// no image. The texture manager keeps one texture per path for every material that uses
// the file; when this sampler needs another type than that shared texture has, it gets a
// texture of its own with the same name and images, so that the shared one (and every
// other material's sampler of it) keeps its type.
CRefPtr<CTexture> FileTexture(const CAppearanceLibraryManager& manager, const std::string& file, int type) {
    if (file.empty()) return nullptr;
    const std::string path = manager.ResolvePath(file);
    if (path.empty() || !boost::filesystem::exists(path)) return nullptr;
    CTexture* shared = CTextureManager::GetInstance()->LoadTexture(GStdStringTrans::StringToWString(path), CTexture::TEXTURE_2D);
    if (!shared || shared->GetTextureType() == type) return shared;
    const CRefPtr<CTexture> own(new CTexture(shared->GetName(), type));
    own->SetCreationParameters(shared->GetWidth(), shared->GetHeight(), shared->GetMipLevels(),
                               shared->GetPixelFormat(), shared->GetFlags(), shared->GetUsage());
    own->SetImageSource(shared->GetImageSource());
    return own;
}

// Reverses the 32 bits of i, XORs the mask in and reads the bits as a signed fraction of
// 2^32. The signed reading gives odd indices negative values; the table's users expect it.
float RadicalInverse(std::uint32_t i, std::uint32_t n) {
    std::uint32_t bits = i;
    bits = (bits << 16) | (bits >> 16);
    bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
    bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
    bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
    bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
    bits ^= n;
    std::int32_t signedBits;
    std::memcpy(&signedBits, &bits, sizeof signedBits);
    return static_cast<float>(static_cast<double>(signedBits) * (1.0 / 4294967296.0));
}

// The sampling table, made once: the cached texture keeps the image it got first.
CTexture* SamplingTableTexture() {
    CTexture* texture = CTextureManager::GetInstance()->CreateNamedTexture(
        kSamplingTableTexture, CTexture::TEXTURE_2D, kSamplingTableSize, 1, kSamplingTableMipLevels,
        PIXEL_FORMAT_R32_FLOAT, kSamplingTableFlags, kSampledUsage);
    if (!texture || !texture->GetImageSource().empty()) return texture;

    // Texel i holds RadicalInverse(i, 64), one float each.
    std::vector<float> table(kSamplingTableSize, 0.0f);
    for (int i = 0; i < kSamplingTableSize; ++i)
        table[i] = RadicalInverse(static_cast<std::uint32_t>(i), kSamplingTableSize);

    const CRefPtr<CImage> image(new CImage());
    image->SetData(table.data(), kSamplingTableSize, 1, kOneLayer, PIXEL_FORMAT_R32_FLOAT, kPackedRows);
    texture->AddImage(image.get());
    return texture;
}

}  // namespace

bool CShaderProgramPart::CollectTextures(const CTranslateContext& context,
                                         std::map<std::string, CRefPtr<CTexture>>& textures) {
    if (!m_hasTexture) return true;
    const CAppearanceLibraryManager& manager = *context.m_pManager;

    // The texture appearances this part's fragment stage samples, named by their identifier.
    for (const auto& property : *context.m_pInstance) {
        if (property.second->GetType() != typeid(std::shared_ptr<CAppearanceInstance>)) continue;
        const auto nested = property.second->GetValue<std::shared_ptr<CAppearanceInstance>>();
        if (!nested) continue;
        const std::string& name = nested->GetId();
        if (!m_partFS.FindUniform(name)) continue;

        const int type = TextureTypeOf(nested->GetPropertyValue<std::string>("texture_type"));
        CRefPtr<CTexture> texture = FileTexture(manager, nested->GetPropertyValue<std::string>(PROP_TEXTURE_FILE), type);
        if (!texture) texture = PlaceholderTexture(type);
        if (texture)
            textures[name] = texture;
        else
            textures.erase(name);
    }

    // The textures the library makes replace only entries that a texture appearance made.
    const CAppearanceLibraryManager::EnShaderLevelOfDetail lod = manager.GetShaderLevelOfDetail();
    if (lod == CAppearanceLibraryManager::LodFull || lod == CAppearanceLibraryManager::LodStandard) {
        const CAppearanceLibraryManager::TextureList* levels = manager.GetLodEnvironmentMap();
        if (!levels || levels->size() != kEnvironmentLevels) return true;
        for (int i = 0; i < kEnvironmentLevels; ++i) {
            const std::string name = kEnvironmentSampler + std::to_string(i);
            if (m_partFS.FindUniform(name) && textures.count(name)) textures[name] = (*levels)[i];
        }
    } else if (m_partFS.FindUniform(kSamplingTableSampler) && textures.count(kSamplingTableSampler)) {
        CTexture* table = SamplingTableTexture();
        if (table)
            textures[kSamplingTableSampler] = table;
        else
            textures.erase(kSamplingTableSampler);
    }
    return true;
}

}  // namespace qel
