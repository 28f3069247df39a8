// The process-wide cache of textures by name: file textures under their path, named
// textures that the library makes itself (placeholders, tables, environment levels).
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "kernou/Referenced.h"
#include "tavrel/TavrelExport.h"
#include "tavrel/Texture.h"

namespace qel {

class TAVREL_API CTextureManager {
public:
    static CTextureManager* GetInstance();

    // The texture of an image file, named by the path as given and loaded once: a later
    // call with the same path gives the same texture. Null when the file holds no image
    // (nothing is cached then). A new texture gets the type given (1 for 2D).
    CTexture* LoadTexture(const std::wstring& path, int textureType);

    // The texture of the name, made without images on first use; never null. The other
    // values only apply to a texture made by this call.
    CTexture* GetOrCreateTexture(const std::wstring& name, int textureType, int format, int mipLevels);

    // The texture of the name, made on first use with the type and creation parameters;
    // a texture already cached under the name is returned unchanged, with the images it
    // holds. Never null.
    CTexture* CreateNamedTexture(const std::wstring& name, int textureType, int width, int height,
                                 int mipLevels, int format, int flags, int usage);

    // The cached texture of the name, or null.
    CTexture* FindTexture(const std::wstring& name) const;
    std::size_t GetTextureCount() const;
    // Drops the cache's reference on the texture of the name; false when none is cached.
    bool RemoveTexture(const std::wstring& name);
    // Drops every cached texture; textures held elsewhere live on.
    void Clear();

    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

private:
    CTextureManager();
    ~CTextureManager();

    // The cached texture, created with the type when absent; the mutex is held.
    CTexture* GetOrCreateLocked(const std::wstring& name, int textureType, bool& created);

    mutable std::mutex m_mutex;
    std::map<std::wstring, CRefPtr<CTexture>> m_textures;
};

}  // namespace qel
