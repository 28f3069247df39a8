/*
 * Stores a texture's name, type, creation values and images. SetImageSource replaces the whole
 * list, while AddImage appends to it and refuses just a null pointer.
 */
#include "tavrel/Texture.h"

namespace qel {

CTexture::CTexture(const std::wstring& name, int textureType) : m_name(name), m_textureType(textureType) {}

CTexture::~CTexture() = default;

bool CTexture::SetImageSource(const ImageList& images) {
    if (images.empty()) return false;
    // The whole list is checked before the assignment, so one bad image leaves the old images in
    // place.
    for (const CRefPtr<CImage>& image : images)
        if (!image || !image->IsValid()) return false;
    m_images = images;
    return true;
}

bool CTexture::AddImage(CImage* image) {
    if (!image) return false;
    m_images.emplace_back(image);
    return true;
}

void CTexture::SetCreationParameters(int width, int height, int mipLevels, int format, int flags, int usage) {
    m_width = width;
    m_height = height;
    m_mipLevels = mipLevels;
    m_format = format;
    m_flags = flags;
    m_usage = usage;
}

}  // namespace qel
