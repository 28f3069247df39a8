// A picture of texels in memory: loaded from an image file, filled by the caller, scaled
// and saved. Textures hold their faces and levels as images.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kernou/Color.h"
#include "kernou/Referenced.h"
#include "tavrel/TavrelExport.h"

namespace qel {

// Texel layouts an image can hold.
enum EnPixelFormat {
    PIXEL_FORMAT_UNKNOWN = 0,
    // Four bytes per texel: red, green, blue, alpha.
    PIXEL_FORMAT_R8G8B8A8 = 28,
    // One 32-bit float per texel (tables that shaders sample, such as the sampling table).
    PIXEL_FORMAT_R32_FLOAT = 33
};

class TAVREL_API CImage : public CReferenced {
public:
    // An empty image (not valid) until SetData gives it texels.
    CImage();

    // The image in the file, decoded as RGBA bytes; the content decides the format,
    // whatever the extension says. Null when the file cannot be read or holds no image
    // (png, jpeg, bmp, tga, gif, psd, hdr, pic, pnm). The new image has no reference yet.
    static CImage* CreateImageByFile(const std::wstring& path);

    // Copies width x height x depth texels of the format from data. rowPitch is the
    // distance in bytes between the starts of two rows of data, 0 for tightly packed rows.
    // Null data gives texels that are all zero. False (image unchanged) for a zero size,
    // an unknown format or a row pitch shorter than a row.
    bool SetData(const void* data, unsigned int width, unsigned int height, unsigned int depth,
                 EnPixelFormat format, unsigned int rowPitch);

    // Sets every texel to the colour (bytes scaled to 0..1 for float images); false when
    // the image holds no texels.
    bool Fill(const CColor& color);

    // Whether the image holds texels.
    bool IsValid() const;
    unsigned int Width() const { return m_width; }
    unsigned int Height() const { return m_height; }
    unsigned int Depth() const { return m_depth; }
    EnPixelFormat GetPixelFormat() const { return m_format; }
    // Bytes per texel of a format; 0 for an unknown one.
    static std::size_t BytesPerPixel(EnPixelFormat format);

    // The texels, rows from the first, tightly packed; null when the image holds none.
    const void* GetData() const;
    std::size_t GetDataSize() const { return m_data.size(); }
    // The colour of one texel of the first slice (floats converted to bytes); black when
    // the image holds no texel there.
    CColor GetPixel(unsigned int x, unsigned int y) const;

    // Resamples the image in place to the new size; false (image unchanged) for a zero
    // size, an image without texels or an image of more than one slice.
    bool Scale(unsigned int width, unsigned int height);
    // A resampled copy of the new size with no reference yet, or null where Scale fails.
    CImage* ScaleToImage(unsigned int width, unsigned int height) const;

    // Writes the image in the format named by the extension (png, jpg or jpeg, bmp, tga,
    // compared without case; any other extension writes png). True when the file is
    // complete; on failure no file of that name is left behind or changed.
    bool SaveToFile(const std::wstring& path) const;
    // The bytes SaveToFile would write to the path, for a caller that writes them itself;
    // false (bytes emptied) when the image cannot be encoded.
    bool EncodeForFile(const std::wstring& path, std::string& bytes) const;

protected:
    ~CImage() override;

private:
    unsigned int m_width;
    unsigned int m_height;
    unsigned int m_depth;
    EnPixelFormat m_format;
    std::vector<unsigned char> m_data;
};

}  // namespace qel
