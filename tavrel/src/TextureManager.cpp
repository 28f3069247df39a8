#include "tavrel/TextureManager.h"

#include <utility>

#include "tavrel/Image.h"

namespace qel {

namespace {

// A file texture is its one image, so it has one mip level.
const int kFileMipLevels = 1;
// File textures and those made by name alone carry no creation flags and no usage.
const int kNoFlags = 0;
const int kNoUsage = 0;

}  // namespace

CTextureManager* CTextureManager::GetInstance() {
    static CTextureManager instance;
    return &instance;
}

CTextureManager::CTextureManager() = default;

CTextureManager::~CTextureManager() = default;

// The caller must already hold m_mutex, since this reads and changes the map without locking. For
// a name already present, textureType is ignored and the existing texture is returned.
CTexture* CTextureManager::GetOrCreateLocked(const std::wstring& name, int textureType, bool& created) {
    CRefPtr<CTexture>& slot = m_textures[name];
    created = !slot;
    if (created) slot = new CTexture(name, textureType);
    return slot.get();
}

CTexture* CTextureManager::LoadTexture(const std::wstring& path, int textureType) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_textures.find(path);
        if (found != m_textures.end() && !found->second->GetImageSource().empty())
            return found->second.get();
    }

    // Decode outside the lock: a large file must not hold up other lookups.
    CRefPtr<CImage> image(CImage::CreateImageByFile(path));
    if (!image) return nullptr;

    std::lock_guard<std::mutex> lock(m_mutex);
    bool created = false;
    CTexture* texture = GetOrCreateLocked(path, textureType, created);
    // Another thread may have filled the texture meanwhile; the first image wins.
    if (texture->GetImageSource().empty()) {
        texture->SetCreationParameters(static_cast<int>(image->Width()), static_cast<int>(image->Height()),
                                       kFileMipLevels, image->GetPixelFormat(), kNoFlags, kNoUsage);
        texture->AddImage(image.get());
    }
    return texture;
}

CTexture* CTextureManager::GetOrCreateTexture(const std::wstring& name, int textureType, int format, int mipLevels) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool created = false;
    CTexture* texture = GetOrCreateLocked(name, textureType, created);
    if (created) texture->SetCreationParameters(0, 0, mipLevels, format, kNoFlags, kNoUsage);
    return texture;
}

CTexture* CTextureManager::CreateNamedTexture(const std::wstring& name, int textureType, int width, int height,
                                              int mipLevels, int format, int flags, int usage) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool created = false;
    CTexture* texture = GetOrCreateLocked(name, textureType, created);
    if (created) texture->SetCreationParameters(width, height, mipLevels, format, flags, usage);
    return texture;
}

CTexture* CTextureManager::FindTexture(const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_textures.find(name);
    return found == m_textures.end() ? nullptr : found->second.get();
}

std::size_t CTextureManager::GetTextureCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_textures.size();
}

bool CTextureManager::RemoveTexture(const std::wstring& name) {
    // Declared outside the locked block, so this reference outlives the lock and the destructor
    // runs after the mutex is released.
    CRefPtr<CTexture> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_textures.find(name);
        if (found == m_textures.end()) return false;
        removed = std::move(found->second);
        m_textures.erase(found);
    }
    // The texture (and its images) may be deleted here, outside the lock.
    return true;
}

void CTextureManager::Clear() {
    std::map<std::wstring, CRefPtr<CTexture>> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Swapping empties the cache in one short step; the old textures are released when the
        // local map goes out of scope, after the lock.
        removed.swap(m_textures);
    }
}

}  // namespace qel
