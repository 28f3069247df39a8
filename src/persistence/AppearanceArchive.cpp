// Single-appearance archives: the appearance JSON with the image files of its diffuse and
// normal-map textures, as a file or as bytes for the host. Images read out of an archive
// become files in the temporary folder named by their content.
#include "CAppearanceParser.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <bson/bson.h>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "model/FileText.h"
#include "persistence/ContentName.h"
#include "persistence/ZipBuffer.h"
#include "platform/Paths.h"

namespace qel {

namespace {

using InstancePtr = std::shared_ptr<CAppearanceInstance>;

const char* const kJsonEntry = "Appearance.json";
const char* const kPreferredJsonEntry = "ref/Appearance.txt";
const char* const kDiffuseEntry = "TextureDiffuse";
const char* const kNormalEntry = "TextureNormal";
const char* const kBumpEntry = "TextureBump";

void LogError(const std::string& message) {
    CSingleton<CLogManager>::GetInstance()->Log(message, CLogManager::LOG_ERROR);
}

// Writes an image of an archive to its temporary file and gives the file's path; "" when
// the file cannot be created or was not written completely, since a partial image must not
// stand in for the texture. The file stays in the temporary folder.
std::string WriteTemporaryTexture(const char* data, unsigned int size) {
    const std::string path = TempFilePathForData(data, size);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    const bool written = std::fwrite(data, size, 1, file) == 1;
    const bool closed = std::fclose(file) == 0;
    return written && closed ? path : std::string();
}

// Gives the texture the temporary file of the image, when that file could be written.
void TakeImage(const InstancePtr& texture, const char* data, unsigned int size) {
    const std::string path = WriteTemporaryTexture(data, size);
    if (!path.empty()) texture->SetTextureFile(path);
}

}  // namespace

bool CAppearanceParser::AppearanceToZipFile(const InstancePtr& instance, const std::wstring& path) {
    if (!m_pManager || !instance) return false;
    const std::string text = AppearanceToString(instance);

    CZipBuffer archive(nullptr, 0);
    archive.AddEntry(kJsonEntry, text.data(), static_cast<unsigned int>(text.size()));
    if (const InstancePtr diffuse = instance->GetDiffuseTexture())
        archive.AddEntryFromFile(kDiffuseEntry, m_pManager->ResolvePath(diffuse->GetTextureFile()).c_str());
    // The file form stores no bump image.
    if (const InstancePtr normal = instance->GetNormalTexture())
        archive.AddEntryFromFile(kNormalEntry, m_pManager->ResolvePath(normal->GetTextureFile()).c_str());
    return archive.SaveToFile(GStdStringTrans::WstringToString(path).c_str());
}

char* CAppearanceParser::AppearanceToBytes(const InstancePtr& instance, unsigned int& size) {
    size = 0;
    if (!m_pManager || !instance) return nullptr;
    // The file values become content names in a copy; the caller's instance stays as it is.
    const InstancePtr copy = instance->Clone(instance->GetId());

    std::string diffusePath;
    if (const InstancePtr diffuse = copy->GetDiffuseTexture()) {
        const std::string file = diffuse->GetTextureFile();
        if (!file.empty()) {
            diffusePath = m_pManager->ResolvePath(file);
            diffuse->SetTextureFile(Sha1HexOfFile(diffusePath));
        }
    }

    // The normal-map image is that of the normal texture, or of the bump texture when the
    // normal texture has no file; the texture it came from takes its content name.
    std::string normalPath;
    const InstancePtr normal = copy->GetNormalTexture();
    const InstancePtr bump = copy->GetBumpTexture();
    InstancePtr holder = normal;
    std::string candidate = normal ? normal->GetTextureFile() : std::string();
    if (candidate.empty() && bump) {
        holder = bump;
        candidate = bump->GetTextureFile();
    }
    if (!candidate.empty()) {
        normalPath = m_pManager->ResolvePath(candidate);
        holder->SetTextureFile(Sha1HexOfFile(normalPath));
    }

    const std::string text = AppearanceToString(copy);
    CZipBuffer archive(nullptr, 0);
    archive.AddEntry(kJsonEntry, text.data(), static_cast<unsigned int>(text.size()));
    if (!diffusePath.empty()) archive.AddEntryFromFile(kDiffuseEntry, diffusePath.c_str());
    if (!normalPath.empty()) archive.AddEntryFromFile(kNormalEntry, normalPath.c_str());
    return archive.CloseToBuffer(size);
}

InstancePtr CAppearanceParser::AppearanceFromZipFile(const std::wstring& path) {
    const std::string narrow = GStdStringTrans::WstringToString(path);
    boost::system::error_code error;
    boost::filesystem::status(platform::FileSystemPath(path), error);
    if (error) {
        LogError("Zip file: " + narrow + " is empty!");
        return nullptr;
    }
    std::string bytes;
    if (!ReadFileText(path, bytes)) {
        LogError("Cannot open file: " + narrow);
        return nullptr;
    }
    if (bytes.size() > UINT_MAX) return nullptr;
    return AppearanceFromBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

InstancePtr CAppearanceParser::AppearanceFromBytes(const char* data, unsigned int size) {
    if (!data || size == 0) return nullptr;
    CZipBuffer archive(data, size);
    if (!archive.IsOpen()) return nullptr;

    unsigned int textSize = 0;
    std::unique_ptr<char[]> text(archive.ReadEntry(kPreferredJsonEntry, textSize));
    if (!text) text.reset(archive.ReadEntry(kJsonEntry, textSize));
    if (!text) return nullptr;

    // Only the JSON reader's error of this parse is caught; the reader takes the text up to
    // its first NUL byte.
    bson::BSONObj object;
    try {
        object = bson::fromjson(std::string(text.get(), textSize));
    } catch (const bson::assertion& parseError) {
        LogError(std::string("Material Library: Invalid Json file, ") + parseError.what());
        return nullptr;
    }
    text.reset();
    if (!object.isValid() || !object.hasField("id")) return nullptr;

    const InstancePtr instance = AppearanceFromJson(object);
    if (!instance) return nullptr;

    if (const InstancePtr diffuse = instance->GetDiffuseTexture()) {
        unsigned int imageSize = 0;
        const std::unique_ptr<char[]> image(archive.ReadEntry(kDiffuseEntry, imageSize));
        if (image) TakeImage(diffuse, image.get(), imageSize);
    }

    // The normal-map image goes to the normal texture. AppearanceToBytes stores the image of
    // a bump texture under the same name when the normal texture has no file (or there is
    // none): without a bump image of its own, such an archive gives it back to the bump
    // texture. A bump image alone serves the normal texture when there is one.
    const InstancePtr normal = instance->GetNormalTexture();
    const InstancePtr bump = instance->GetBumpTexture();
    unsigned int bumpSize = 0;
    const std::unique_ptr<char[]> bumpImage(bump ? archive.ReadEntry(kBumpEntry, bumpSize) : nullptr);
    const bool bumpStoredAsNormal = bump && !bumpImage && (!normal || normal->GetTextureFile().empty());
    unsigned int normalSize = 0;
    const std::unique_ptr<char[]> normalImage(normal || bumpStoredAsNormal ? archive.ReadEntry(kNormalEntry, normalSize)
                                                                           : nullptr);
    if (normalImage)
        TakeImage(bumpStoredAsNormal ? bump : normal, normalImage.get(), normalSize);
    else if (bumpImage)
        TakeImage(normal ? normal : bump, bumpImage.get(), bumpSize);
    return instance;
}

char* CAppearanceParser::AppearanceTextureFromBytes(const char* data, unsigned int size, unsigned int& textureSize) {
    textureSize = 0;
    if (!data || size == 0) return nullptr;
    const InstancePtr instance = AppearanceFromBytes(data, size);
    if (!instance || !instance->GetDiffuseTexture()) return nullptr;
    CZipBuffer archive(data, size);
    if (!archive.IsOpen()) return nullptr;
    return archive.ReadEntry(kDiffuseEntry, textureSize);
}

}  // namespace qel
