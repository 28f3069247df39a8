// A texture of the rendering core: a name, a kind (1D, 2D, 3D, cube map) and the images
// it is drawn from.
#pragma once

#include <string>
#include <vector>

#include "kernou/Referenced.h"
#include "tavrel/Image.h"
#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CTexture : public CReferenced {
public:
    enum EnTextureType { TEXTURE_1D = 0, TEXTURE_2D = 1, TEXTURE_3D = 2, TEXTURE_CUBE_MAP = 3 };

    using ImageList = std::vector<CRefPtr<CImage>>;

    // A texture without images; textures that the texture manager hands out are made there.
    explicit CTexture(const std::wstring& name = std::wstring(), int textureType = TEXTURE_2D);

    const std::wstring& GetName() const { return m_name; }

    // 0 1D, 1 2D, 2 3D, 3 cube map; other values are kept as given.
    void SetTextureType(int textureType) { m_textureType = textureType; }
    int GetTextureType() const { return m_textureType; }

    // The images in order (the six faces of a cube map); empty until filled.
    const ImageList& GetImageSource() const { return m_images; }
    // Replaces the images by the list, one reference of the texture's own on each.
    // Refused (false, images unchanged) for an empty list or one holding a null or an
    // invalid image.
    bool SetImageSource(const ImageList& images);
    // Appends an image with a reference of the texture's own; false for null.
    bool AddImage(CImage* image);
    void RemoveAllImages() { m_images.clear(); }

    // What the texture was created with through the texture manager, kept as given.
    void SetCreationParameters(int width, int height, int mipLevels, int format, int flags, int usage);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetMipLevels() const { return m_mipLevels; }
    int GetPixelFormat() const { return m_format; }
    int GetFlags() const { return m_flags; }
    int GetUsage() const { return m_usage; }

protected:
    ~CTexture() override;

private:
    std::wstring m_name;
    int m_textureType;
    ImageList m_images;
    int m_width = 0;
    int m_height = 0;
    int m_mipLevels = 1;
    int m_format = 0;
    int m_flags = 0;
    int m_usage = 0;
};

}  // namespace qel
