/*
 * Moves texels between files, caller memory and a tightly packed byte vector, with the stb codecs
 * doing the decoding, resampling and encoding. CreateImageByFile decodes into a temporary buffer
 * and hands it to SetData, which, like Scale, builds the new texels aside and swaps them in only
 * once nothing can fail any more. ImageBytes is the shared size check: its 0 stands for every
 * refusal, so callers test just that. SaveToFile encodes in memory through EncodeForFile before
 * the target file is touched.
 */
#include "tavrel/Image.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

// The codecs come from the shared stb library; only the declarations are included here.
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <qelfiles/FileRead.h>
#include <qelfiles/FileReplace.h>

#include "kernou/StringTrans.h"

namespace qel {

namespace {

// Larger images are refused rather than allocated: no texture of a material comes near.
const std::size_t kMaxImageBytes = std::size_t(1) << 30;

// The byte size of width x height x depth texels, or 0 when it is zero or too large.
std::size_t ImageBytes(unsigned int width, unsigned int height, unsigned int depth, std::size_t bytesPerPixel) {
    if (width == 0 || height == 0 || depth == 0 || bytesPerPixel == 0) return 0;
    const unsigned long long bytes = static_cast<unsigned long long>(width) * height * depth * bytesPerPixel;
    // The byte limit is inclusive: 16384 x 16384 RGBA texels are exactly 1 << 30 bytes and pass.
    // The codecs take sizes as int, so height must fit one; width stops at 134217727, which keeps
    // the int row stride width * 4 in EncodeForFile from overflowing.
    if (bytes > kMaxImageBytes || width > static_cast<unsigned int>(std::numeric_limits<int>::max()) / 16 ||
        height > static_cast<unsigned int>(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<std::size_t>(bytes);
}

unsigned char FloatToByte(float value) {
    if (!(value > 0.0f)) return 0;  // also catches NaN
    if (value >= 1.0f) return 255;
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The tests above keep the
    // sum below 256, so the cast cannot wrap.
    return static_cast<unsigned char>(value * 255.0f + 0.5f);
}

std::filesystem::path NativePath(const std::wstring& path) {
    return std::filesystem::path(GStdStringTrans::WstringToString(path));
}

// The lower-case extension without its dot; empty when there is none.
std::string LowerExtension(const std::filesystem::path& path) {
    // "A.PNG" yields ".PNG" here and "png" in the end. A name that is only ".png" counts as having
    // no extension, so it comes out empty.
    std::string extension = path.extension().string();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Write callback for the stb encoders, which may deliver a file in several pieces; context is the
// std::string that EncodeForFile passes, and the pieces are appended in order.
void AppendToBuffer(void* context, void* data, int size) {
    if (size <= 0) return;
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

CImage::CImage() : m_width(0), m_height(0), m_depth(0), m_format(PIXEL_FORMAT_UNKNOWN) {}

CImage::~CImage() = default;

std::size_t CImage::BytesPerPixel(EnPixelFormat format) {
    switch (format) {
        case PIXEL_FORMAT_R8G8B8A8: return 4;
        case PIXEL_FORMAT_R32_FLOAT: return 4;
        // The 0 makes ImageBytes return 0 too, which is how SetData refuses an unknown format
        // without a test of its own.
        default: return 0;
    }
}

CImage* CImage::CreateImageByFile(const std::wstring& path) {
    // Only a regular file that reads completely gives an image: an I/O error, like a file
    // that is missing, gives none (and raises nothing).
    std::string file;
    // The limit is the largest int because the decoder takes its byte count as int; the cast below
    // relies on it.
    if (!files::ReadWholeFile(NativePath(path).string(), file, static_cast<std::size_t>(std::numeric_limits<int>::max())) ||
        file.empty())
        return nullptr;
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int byteCount = static_cast<int>(file.size());

    // The decoder recognises the format from the content itself. The header is read
    // first so that a file claiming a huge size is refused before anything is allocated.
    int width = 0, height = 0, channels = 0;
    // A negative size is clamped to 0, which ImageBytes refuses. The 4 is the texel size after
    // decoding, not the channel count of the file.
    if (!stbi_info_from_memory(bytes, byteCount, &width, &height, &channels) ||
        ImageBytes(static_cast<unsigned int>(std::max(width, 0)), static_cast<unsigned int>(std::max(height, 0)), 1,
                   4) == 0)
        return nullptr;
    // The last argument forces four channels whatever the file stores; channels still reports the
    // file's own count and is not used.
    stbi_uc* texels = stbi_load_from_memory(bytes, byteCount, &width, &height, &channels, 4);
    if (!texels) return nullptr;

    CImage* image = new CImage();
    const bool ok = width > 0 && height > 0 &&
                    image->SetData(texels, static_cast<unsigned int>(width), static_cast<unsigned int>(height), 1,
                                   PIXEL_FORMAT_R8G8B8A8, 0);
    // SetData has copied the texels by now, so the decoder's buffer is released on success and
    // failure alike.
    stbi_image_free(texels);
    if (!ok) {
        // Nobody holds a reference yet, so the image is deleted directly.
        delete image;
        return nullptr;
    }
    return image;
}

bool CImage::SetData(const void* data, unsigned int width, unsigned int height, unsigned int depth,
                     EnPixelFormat format, unsigned int rowPitch) {
    const std::size_t bytesPerPixel = BytesPerPixel(format);
    const std::size_t total = ImageBytes(width, height, depth, bytesPerPixel);
    if (total == 0) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bytesPerPixel;
    if (rowPitch != 0 && rowPitch < rowBytes) return false;

    // Filling a separate vector leaves the image unchanged if the allocation throws, and lets data
    // point into this image's own texels.
    std::vector<unsigned char> texels(total, 0);
    if (data) {
        const auto* source = static_cast<const unsigned char*>(data);
        if (rowPitch == 0 || rowPitch == rowBytes) {
            std::memcpy(texels.data(), source, total);
        } else {
            // The rows of all slices form one run with no extra gap between slices. For 3 x 2 RGBA
            // texels with a pitch of 16, row 1 is read at byte 16 and stored at byte 12; the last
            // row needs only its 12 bytes, so data must hold 28.
            const std::size_t rows = static_cast<std::size_t>(height) * depth;
            for (std::size_t row = 0; row < rows; ++row)
                std::memcpy(texels.data() + row * rowBytes, source + row * rowPitch, rowBytes);
        }
    }
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_format = format;
    m_data.swap(texels);
    return true;
}

bool CImage::Fill(const CColor& color) {
    if (!IsValid()) return false;
    if (m_format == PIXEL_FORMAT_R8G8B8A8) {
        const unsigned char texel[4] = {color.r, color.g, color.b, color.a};
        for (std::size_t i = 0; i < m_data.size(); i += 4) std::memcpy(&m_data[i], texel, 4);
    } else {
        // A float image keeps one channel: the colour's red component.
        float texel[4];
        CColor::MakeFloatArray(color, texel);
        for (std::size_t i = 0; i < m_data.size(); i += sizeof(float)) std::memcpy(&m_data[i], texel, sizeof(float));
    }
    return true;
}

// Texels are stored only after the size and format checks, so a non-empty vector also means
// non-zero dimensions and a known format. The other methods build on this.
bool CImage::IsValid() const { return !m_data.empty(); }

const void* CImage::GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

CColor CImage::GetPixel(unsigned int x, unsigned int y) const {
    // The black returned here has alpha 0, unlike a black float texel, which comes back with alpha
    // 255.
    if (!IsValid() || x >= m_width || y >= m_height) return CColor(0, 0, 0, 0);
    // Rows are packed, so with a width of 4 the texel (1, 2) has index 9 and starts at byte 36.
    const std::size_t index = static_cast<std::size_t>(y) * m_width + x;
    if (m_format == PIXEL_FORMAT_R8G8B8A8) {
        const unsigned char* texel = &m_data[index * 4];
        return CColor(texel[0], texel[1], texel[2], texel[3]);
    }
    float value;
    std::memcpy(&value, &m_data[index * sizeof(float)], sizeof(float));
    const unsigned char grey = FloatToByte(value);
    return CColor(grey, grey, grey, 255);
}

bool CImage::Scale(unsigned int width, unsigned int height) {
    if (!IsValid() || m_depth != 1) return false;
    const std::size_t bytesPerPixel = BytesPerPixel(m_format);
    const std::size_t total = ImageBytes(width, height, 1, bytesPerPixel);
    if (total == 0) return false;

    std::vector<unsigned char> scaled(total);
    int ok = 0;
    if (m_format == PIXEL_FORMAT_R8G8B8A8) {
        // A stride of 0 tells the resizer that rows are tightly packed, as SetData stores them.
        // The 4 is the channel count; the float branch passes 1.
        ok = stbir_resize_uint8(m_data.data(), static_cast<int>(m_width), static_cast<int>(m_height), 0,
                                scaled.data(), static_cast<int>(width), static_cast<int>(height), 0, 4);
    } else {
        ok = stbir_resize_float(reinterpret_cast<const float*>(m_data.data()), static_cast<int>(m_width),
                                static_cast<int>(m_height), 0, reinterpret_cast<float*>(scaled.data()),
                                static_cast<int>(width), static_cast<int>(height), 0, 1);
    }
    // Size and texels change together after this point, so a failed resize leaves the image as it
    // was.
    if (!ok) return false;
    m_width = width;
    m_height = height;
    m_data.swap(scaled);
    return true;
}

CImage* CImage::ScaleToImage(unsigned int width, unsigned int height) const {
    CImage* copy = new CImage(*this);  // a copy starts without a reference
    if (!copy->Scale(width, height)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool CImage::EncodeForFile(const std::wstring& path, std::string& bytes) const {
    // Emptied first because the callback appends, and so that every early refusal leaves no bytes
    // behind.
    bytes.clear();
    if (!IsValid() || m_depth != 1 || path.empty()) return false;

    // The encoders take RGBA bytes: a float texel, clamped to 0..1, becomes an opaque grey.
    std::vector<unsigned char> converted;
    // RGBA texels go to the encoder straight from the image; only float images need the converted
    // copy, which must outlive the encoder call.
    const unsigned char* texels = m_data.data();
    if (m_format == PIXEL_FORMAT_R32_FLOAT) {
        const std::size_t count = m_data.size() / sizeof(float);
        converted.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            float value;
            std::memcpy(&value, &m_data[i * sizeof(float)], sizeof(float));
            const unsigned char grey = FloatToByte(value);
            converted[i * 4] = converted[i * 4 + 1] = converted[i * 4 + 2] = grey;
            converted[i * 4 + 3] = 255;
        }
        texels = converted.data();
    }

    const std::string extension = LowerExtension(NativePath(path));
    const int width = static_cast<int>(m_width);
    const int height = static_cast<int>(m_height);
    int ok = 0;
    // Only the extension chooses the encoder, and a name without one gets png. The 90 is the jpeg
    // quality; that encoder ignores alpha, so transparency is lost. Only the png encoder takes a
    // row stride, in bytes.
    if (extension == "jpg" || extension == "jpeg")
        ok = stbi_write_jpg_to_func(AppendToBuffer, &bytes, width, height, 4, texels, 90);
    else if (extension == "bmp")
        ok = stbi_write_bmp_to_func(AppendToBuffer, &bytes, width, height, 4, texels);
    else if (extension == "tga")
        ok = stbi_write_tga_to_func(AppendToBuffer, &bytes, width, height, 4, texels);
    else
        ok = stbi_write_png_to_func(AppendToBuffer, &bytes, width, height, 4, texels, width * 4);
    if (ok && !bytes.empty()) return true;
    // A failed encoder may already have appended part of a file, which the caller must not see.
    bytes.clear();
    return false;
}

bool CImage::SaveToFile(const std::wstring& path) const {
    std::string encoded;
    // Returning here means an image that cannot be encoded never reaches the file on disk.
    if (!EncodeForFile(path, encoded)) return false;
    // The old file stays whole until the new image is complete on the disk.
    return files::ReplaceFile(NativePath(path).string(), encoded.data(), encoded.size());
}

}  // namespace qel
