// The environment map: sky-box faces, their pre-built levels of detail, and the levels of a
// map that the host sets.
#include <atomic>
#include <sstream>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureManager.h>

#include "CAppearanceLibraryManager.h"

namespace qel {

namespace {

const char* const kSkyboxFaces[6] = {
    "cube01_back.jpg", "cube01_front.jpg", "cube01_left.jpg",
    "cube01_right.jpg", "cube01_top.jpg", "cube01_bottom.jpg",
};

const int kLevelCount = 6;
// The edge of the finest level in texels; each level halves the one before.
const int kFinestLevelSize = 256;
// Each level is a texture of its own with one mip level, and so is the cube map of the faces.
const int kMipLevels = 1;

// Every host map that is set gets a serial number of its own, process-wide.
std::atomic<unsigned long long> g_environmentMapSerial{0};

// Set at exit once the rendering core's texture cache may be gone. A manager in static storage
// (a host's global facade, a function-level static, one deleted by an exit handler) can be
// destroyed after the cache, and must not reach it then. A plain flag is never destroyed, so
// it can be read at any point of the exit.
bool g_textureCacheGone = false;

// Made right after the cache, so destroyed right before it (static objects go in reverse
// order of their construction).
struct CTextureCacheSentinel {
    ~CTextureCacheSentinel() { g_textureCacheGone = true; }
};

// The texture cache, with the sentinel that marks its end.
CTextureManager* TextureCache() {
    CTextureManager* cache = CTextureManager::GetInstance();
    static CTextureCacheSentinel sentinel;
    return cache;
}

}  // namespace

bool CAppearanceLibraryManager::BuildLevels(const void* source, const ImageList& images, TextureList& target) const {
    // The pre-built levels are named after the sky-box texture alone; the levels of a host map
    // also carry that map's serial number.
    const bool hostMap = source == m_pEnvironmentMap && m_pEnvironmentMap != nullptr;
    for (int level = 0; level < kLevelCount; ++level) {
        const int size = kFinestLevelSize >> level;
        std::wostringstream name;
        name << L"qel_skybox_cubemaptexture_lod" << level << L"_" << source;
        if (hostMap) name << L"_" << m_environmentMapSerial;

        CRefPtr<CTexture> texture =
            TextureCache()->GetOrCreateTexture(name.str(), CTexture::TEXTURE_CUBE_MAP, PIXEL_FORMAT_UNKNOWN, kMipLevels);
        if (!texture) return false;
        if (texture->GetImageSource().empty()) {
            ImageList scaled;
            for (const CRefPtr<CImage>& image : images)
                if (image && image->IsValid()) scaled.push_back(CRefPtr<CImage>(image->ScaleToImage(size, size)));
            if (!texture->SetImageSource(scaled)) return false;
        }
        target.push_back(texture);
    }
    return true;
}

bool CAppearanceLibraryManager::InitEnvironmentMap() {
    std::vector<std::wstring> faces;
    for (const char* face : kSkyboxFaces)
        faces.push_back(GStdStringTrans::StringToWString(m_textureLibraryPath + "/skybox/") +
                        GStdStringTrans::StringToWString(face));

    m_environmentImageList.clear();
    for (const std::wstring& face : faces) {
        CRefPtr<CImage> image = CImage::CreateImageByFile(face);
        if (!image) {
            CSingleton<CLogManager>::GetInstance()->Log(
                L"Load image failed in CAppearanceLibraryManager::InitEnvironmentMap: " + face, CLogManager::LOG_ERROR);
            return false;
        }
        m_environmentImageList.push_back(image);
    }

    std::wstring cubeName;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (i > 0) cubeName += L"?";
        cubeName += faces[i];
    }
    const CRefPtr<CTexture> cube =
        TextureCache()->GetOrCreateTexture(cubeName, CTexture::TEXTURE_CUBE_MAP, PIXEL_FORMAT_UNKNOWN, kMipLevels);

    m_preLodEnvironmentMap.clear();
    return BuildLevels(cube.get(), m_environmentImageList, m_preLodEnvironmentMap);
}

void CAppearanceLibraryManager::ReleaseHostLevels() const {
    // The levels of a host map are named for that map alone and are never found again by
    // name, so the texture cache lets go of them too; state sets that still sample them hold
    // references of their own. Once the cache is gone at exit, it has let go of them itself.
    if (!g_textureCacheGone)
        for (const CRefPtr<CTexture>& level : m_lodEnvironmentMap)
            if (level) TextureCache()->RemoveTexture(level->GetName());
    m_lodEnvironmentMap.clear();
}

void CAppearanceLibraryManager::SetEnvironmentMap(CTexture* texture) {
    if (texture == m_pEnvironmentMap) return;
    m_pEnvironmentMap = texture;
    m_bEnvironmentMapChanged = true;
    m_environmentMapSerial = ++g_environmentMapSerial;
}

const CAppearanceLibraryManager::TextureList* CAppearanceLibraryManager::GetLodEnvironmentMap() const {
    if (m_bUsePreEnvironmentMap) return &m_preLodEnvironmentMap;
    if (!m_pEnvironmentMap) return nullptr;
    if (m_bEnvironmentMapChanged) {
        ReleaseHostLevels();
        if (!BuildLevels(m_pEnvironmentMap, m_pEnvironmentMap->GetImageSource(), m_lodEnvironmentMap)) return nullptr;
        m_bEnvironmentMapChanged = false;
    }
    return &m_lodEnvironmentMap;
}

}  // namespace qel
