// Single-appearance archives: the appearance JSON with the image files of its diffuse and
// normal-map textures, as a file or as bytes for the host. Images read out of an archive
// become files in the temporary folder named by their content.
#include "CAppearanceParser.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <bson/bson.h>
#include <qelfiles/FileRead.h>
#include <qelfiles/FileReplace.h>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "model/FileText.h"
#include "persistence/ArchiveLimits.h"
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

// The size an entry declares when it may be read: 0 for a missing or empty entry, and for
// one over the limit, which is logged and then counts as missing, as a damaged entry does.
zip_uint64_t AcceptedEntrySize(CZipBuffer& archive, const char* name, std::uint64_t limit) {
    const zip_uint64_t size = archive.EntrySize(name);
    if (size <= limit) return size;
    LogError(std::string("Zip entry: ") + name + " is larger than " + std::to_string(limit) + " bytes, skipped!");
    return 0;
}

// The bytes of a JSON entry (array new) and their number; null when the entry is missing,
// empty, over its limit or does not read as its declared size. Its buffer never grows
// beyond that size.
char* ReadJsonEntry(CZipBuffer& archive, const char* name, unsigned int& size) {
    size = 0;
    if (AcceptedEntrySize(archive, name, kMaxJsonEntryBytes) == 0) return nullptr;
    return archive.ReadEntry(name, size);
}

// What became of an image entry: whether it read whole, and the temporary file that holds
// its bytes ("" when none could be had).
struct CTemporaryImage {
    bool read = false;
    std::string path;
};

// Copies an image entry to its temporary file, named by its content, in pieces: the image
// is never held whole in memory.
CTemporaryImage CopyToTemporaryFile(CZipBuffer& archive, const char* name) {
    CTemporaryImage image;
    if (AcceptedEntrySize(archive, name, kMaxImageEntryBytes) == 0) return image;

    // The content name is known only once every byte went through the digest, so the bytes
    // go to a new file that only we opened meanwhile. Nothing is ever written into a file
    // found under the name, which anyone may have planted there, a link to another file
    // included. A file that is not committed is removed, so a failed or cut-short entry
    // leaves nothing behind.
    // The folder is asked once, so that the new file and its name are in the same one.
    const std::string folder = TempImageFolder();
    files::CPendingFile pending;
    const bool created = pending.Create(files::FolderOf(folder));
    CSha1 sha1;
    image.read = archive.ReadEntryInPieces(name, [&](const char* data, std::size_t size) {
        sha1.Update(data, size);
        // A failed write (a full disk) keeps the file from being committed; the digest goes
        // on, since a file already under the name may still serve.
        if (created) pending.Write(data, size);
        return true;
    });
    if (!image.read) return image;
    const std::string contentName = sha1.Final();
    if (contentName.empty()) return image;

    // A file of the user's that holds exactly these bytes serves as it is; anything else
    // under the name (a link, another user's file, other bytes) is replaced by the new
    // file, renamed onto the name. Where that rename is refused, there is no file.
    const std::string path = folder + contentName;
    if (Sha1HexOfOwnFile(path) == contentName || (created && pending.Commit(path))) image.path = path;
    return image;
}

// Whether an image entry is there and reads whole; its bytes are not kept.
bool EntryReads(CZipBuffer& archive, const char* name) {
    return AcceptedEntrySize(archive, name, kMaxImageEntryBytes) > 0 &&
           archive.ReadEntryInPieces(name, [](const char*, std::size_t) { return true; });
}

// Gives the texture the temporary file of the image entry, when one could be had; whether
// the entry read whole.
bool TakeImage(const InstancePtr& texture, CZipBuffer& archive, const char* name) {
    const CTemporaryImage image = CopyToTemporaryFile(archive, name);
    if (!image.path.empty()) texture->SetTextureFile(image.path);
    return image.read;
}

// An image file read for an archive: whether one was found and its bytes (none for an
// empty file, which gives no entry).
struct CImageFile {
    bool found = false;
    std::string bytes;
};

// Reads the image file that a texture resolves to ("" when it resolves to none). A file that
// is missing gives no entry, and the archive is written without it. A file that is there but
// does not read whole (an I/O error, no right to read it), or that is larger than a reader
// of the archive would take, is logged and fails the save: an archive without it would lose
// the texture while the save reports success.
bool ReadImageFile(const std::string& path, CImageFile& image) {
    image = CImageFile();
    if (path.empty()) return true;
    // Asked first, so that a file over the limit costs nothing to refuse.
    boost::system::error_code error;
    const boost::uintmax_t size = boost::filesystem::file_size(platform::FileSystemPath(path), error);
    if (!error && size > kMaxImageEntryBytes) {
        LogError("Texture file: " + path + " is larger than " + std::to_string(kMaxImageEntryBytes) +
                 " bytes, archive not written!");
        return false;
    }
    if (ReadFileText(path, image.bytes, static_cast<std::size_t>(kMaxImageEntryBytes))) {
        image.found = true;
        return true;
    }
    if (files::FileIsMissing(platform::FileSystemPath(path).string())) return true;
    LogError("Texture file: " + path + " cannot be read, archive not written!");
    return false;
}

// The content name of an image file; "" when none was found.
std::string ContentNameOf(const CImageFile& image) {
    return image.found ? Sha1HexOfData(image.bytes.data(), static_cast<unsigned int>(image.bytes.size()))
                       : std::string();
}

// Adds the image's entry when it has bytes, which the archive copies: they are let go at
// once. False when the archive refuses them.
bool AddImage(CZipBuffer& archive, const char* name, CImageFile& image) {
    const bool added = image.bytes.empty() ||
                       archive.AddEntry(name, image.bytes.data(), static_cast<unsigned int>(image.bytes.size()));
    std::string().swap(image.bytes);
    return added;
}

// Makes the archive's entries: the JSON text, then the diffuse and the normal-map image. A
// JSON text larger than a reader of the archive would take fails the save, as an image does.
bool AddEntries(CZipBuffer& archive, const std::string& text, CImageFile& diffuse, CImageFile& normal) {
    if (text.size() > kMaxJsonEntryBytes) {
        LogError(std::string("Zip entry: ") + kJsonEntry + " is larger than " + std::to_string(kMaxJsonEntryBytes) +
                 " bytes, archive not written!");
        return false;
    }
    return archive.AddEntry(kJsonEntry, text.data(), static_cast<unsigned int>(text.size())) &&
           AddImage(archive, kDiffuseEntry, diffuse) && AddImage(archive, kNormalEntry, normal);
}

}  // namespace

bool CAppearanceParser::AppearanceToZipFile(const InstancePtr& instance, const std::wstring& path) {
    if (!m_pManager || !instance) return false;
    const std::string text = AppearanceToString(instance);

    CImageFile diffuseImage;
    if (const InstancePtr diffuse = instance->GetDiffuseTexture())
        if (!ReadImageFile(m_pManager->ResolvePath(diffuse->GetTextureFile()), diffuseImage)) return false;
    // The file form stores no bump image.
    CImageFile normalImage;
    if (const InstancePtr normal = instance->GetNormalTexture())
        if (!ReadImageFile(m_pManager->ResolvePath(normal->GetTextureFile()), normalImage)) return false;

    CZipBuffer archive(nullptr, 0);
    return AddEntries(archive, text, diffuseImage, normalImage) &&
           archive.SaveToFile(GStdStringTrans::WstringToString(path).c_str());
}

char* CAppearanceParser::AppearanceToBytes(const InstancePtr& instance, unsigned int& size) {
    size = 0;
    if (!m_pManager || !instance) return nullptr;
    // The file values become content names in a copy; the caller's instance stays as it is.
    // Each image is read once, for its entry and its name alike.
    const InstancePtr copy = instance->Clone(instance->GetId());

    CImageFile diffuseImage;
    if (const InstancePtr diffuse = copy->GetDiffuseTexture()) {
        const std::string file = diffuse->GetTextureFile();
        if (!file.empty()) {
            if (!ReadImageFile(m_pManager->ResolvePath(file), diffuseImage)) return nullptr;
            diffuse->SetTextureFile(ContentNameOf(diffuseImage));
        }
    }

    // The normal-map image is that of the normal texture, or of the bump texture when the
    // normal texture has no file; the texture it came from takes its content name.
    CImageFile normalImage;
    const InstancePtr normal = copy->GetNormalTexture();
    const InstancePtr bump = copy->GetBumpTexture();
    InstancePtr holder = normal;
    std::string candidate = normal ? normal->GetTextureFile() : std::string();
    if (candidate.empty() && bump) {
        holder = bump;
        candidate = bump->GetTextureFile();
    }
    if (!candidate.empty()) {
        if (!ReadImageFile(m_pManager->ResolvePath(candidate), normalImage)) return nullptr;
        holder->SetTextureFile(ContentNameOf(normalImage));
    }

    const std::string text = AppearanceToString(copy);
    CZipBuffer archive(nullptr, 0);
    if (!AddEntries(archive, text, diffuseImage, normalImage)) return nullptr;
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
    // The file is read whole, so its size is bounded before anything is read, and again by
    // the reading itself, should the file grow in between.
    const boost::uintmax_t fileSize = boost::filesystem::file_size(platform::FileSystemPath(path), error);
    if (!error && fileSize > kMaxArchiveFileBytes) {
        LogError("Zip file: " + narrow + " is larger than " + std::to_string(kMaxArchiveFileBytes) + " bytes, skipped!");
        return nullptr;
    }
    std::string bytes;
    if (!ReadFileText(path, bytes, static_cast<std::size_t>(kMaxArchiveFileBytes))) {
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
    std::unique_ptr<char[]> text(ReadJsonEntry(archive, kPreferredJsonEntry, textSize));
    if (!text) text.reset(ReadJsonEntry(archive, kJsonEntry, textSize));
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

    if (const InstancePtr diffuse = instance->GetDiffuseTexture()) TakeImage(diffuse, archive, kDiffuseEntry);

    // The normal-map image goes to the normal texture. AppearanceToBytes stores the image of
    // a bump texture under the same name when the normal texture has no file (or there is
    // none): without a bump image of its own, such an archive gives it back to the bump
    // texture. A bump image alone serves the normal texture when there is one.
    const InstancePtr normal = instance->GetNormalTexture();
    const InstancePtr bump = instance->GetBumpTexture();
    const bool bumpStoredAsNormal =
        bump && (!normal || normal->GetTextureFile().empty()) && !EntryReads(archive, kBumpEntry);
    if ((normal || bumpStoredAsNormal) && TakeImage(bumpStoredAsNormal ? bump : normal, archive, kNormalEntry))
        return instance;
    if (bump && !bumpStoredAsNormal) TakeImage(normal ? normal : bump, archive, kBumpEntry);
    return instance;
}

char* CAppearanceParser::AppearanceTextureFromBytes(const char* data, unsigned int size, unsigned int& textureSize) {
    textureSize = 0;
    if (!data || size == 0) return nullptr;
    const InstancePtr instance = AppearanceFromBytes(data, size);
    if (!instance || !instance->GetDiffuseTexture()) return nullptr;
    CZipBuffer archive(data, size);
    if (!archive.IsOpen()) return nullptr;
    // The host takes the image whole, so only one within the limit is given; reading the
    // appearance has logged one over it already.
    if (archive.EntrySize(kDiffuseEntry) > kMaxImageEntryBytes) return nullptr;
    return archive.ReadEntry(kDiffuseEntry, textureSize);
}

}  // namespace qel
