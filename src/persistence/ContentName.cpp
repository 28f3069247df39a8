#include "persistence/ContentName.h"

#include <functional>
#include <istream>

#include <openssl/evp.h>
#include <qelfiles/FileRead.h>

#include "platform/Paths.h"
#include "platform/SystemFolders.h"

namespace qel {

CSha1::CSha1() : m_pContext(EVP_MD_CTX_new()), m_bFailed(false) {
    Reset();
}

CSha1::~CSha1() {
    EVP_MD_CTX_free(m_pContext);
}

void CSha1::Reset() {
    m_bFailed = !m_pContext || EVP_DigestInit_ex(m_pContext, EVP_sha1(), nullptr) != 1;
}

void CSha1::Update(const char* data, std::size_t size) {
    if (m_bFailed || size == 0) return;
    if (EVP_DigestUpdate(m_pContext, data, size) != 1) m_bFailed = true;
}

void CSha1::Update(const std::string& bytes) {
    Update(bytes.data(), bytes.size());
}

void CSha1::Update(std::istream& in) {
    char piece[64 * 1024];
    while (in) {
        in.read(piece, sizeof piece);
        Update(piece, static_cast<std::size_t>(in.gcount()));
    }
    // Only the end of the stream stops reading cleanly; a failed read (a folder opened as
    // a file, an I/O error) would otherwise name a prefix of the content.
    if (in.bad() || !in.eof()) m_bFailed = true;
}

std::string CSha1::Final() {
    std::string hex;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_bFailed && EVP_DigestFinal_ex(m_pContext, digest, &length) == 1) {
        static const char kDigits[] = "0123456789abcdef";
        hex.reserve(2 * length);
        for (unsigned int i = 0; i < length; ++i) {
            hex += kDigits[digest[i] >> 4];
            hex += kDigits[digest[i] & 0x0F];
        }
    }
    Reset();
    return hex;
}

namespace {

// The content name of what the reading gives; "" when it does not complete.
std::string Sha1HexOfPieces(const std::function<bool(const files::PieceReader&)>& read) {
    CSha1 sha1;
    const bool complete = read([&sha1](const char* data, std::size_t size) {
        sha1.Update(data, size);
        return true;
    });
    const std::string name = sha1.Final();
    return complete ? name : std::string();
}

}  // namespace

std::string Sha1HexOfData(const char* data, unsigned int size) {
    CSha1 sha1;
    if (data) sha1.Update(data, size);
    return sha1.Final();
}

// Both readers go through the file layer's one reading loop; a file that does not read to
// its end has no name, never that of a prefix of its content.
std::string Sha1HexOfFile(const std::string& path) {
    return Sha1HexOfPieces([&path](const files::PieceReader& reader) {
        return files::ReadFileInPieces(platform::FileSystemPath(path).string(), reader);
    });
}

std::string Sha1HexOfOwnFile(const std::string& path) {
    return Sha1HexOfPieces([&path](const files::PieceReader& reader) { return files::ReadOwnFileInPieces(path, reader); });
}

std::string TempImageFolder() {
    return platform::TempFolder();
}

std::string TempFilePathForData(const char* data, unsigned int size) {
    // The folder always ends in a separator.
    return TempImageFolder() + Sha1HexOfData(data, size);
}

}  // namespace qel
