// Texture files copied into a folder and fingerprinted by their content.
#include "CAppearanceTextureHelper.h"

#include <cerrno>

#include <boost/filesystem.hpp>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>
#include <qelfiles/FileReplace.h>

#include "CAppearanceLibraryManager.h"
#include "persistence/ContentName.h"
#include "platform/Paths.h"

namespace qel {

namespace fs = boost::filesystem;

namespace {

// The part of the source after its last "/" or "\"; the whole source when it has neither.
std::wstring BareName(const std::wstring& source) {
    const std::wstring::size_type separator = source.find_last_of(L"/\\");
    return separator == std::wstring::npos ? source : source.substr(separator + 1);
}

// The destination of a copy: the folder and the file name joined by the platform's
// separator, as UTF-8.
std::string Destination(const std::wstring& folder, const std::wstring& name) {
    return platform::JoinNative(GStdStringTrans::WstringToString(folder), GStdStringTrans::WstringToString(name));
}

}  // namespace

CAppearanceTextureHelper::CAppearanceTextureHelper(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

bool CAppearanceTextureHelper::CopyTexture(const std::wstring& source, const std::string& destination,
                                           bool overwrite) {
    const fs::path target = platform::FileSystemPath(destination);
    // The overwrite switch decides only here; a copy, once made, always replaces the file.
    if (fs::exists(fs::status(target)) && !overwrite) return true;

    const fs::path resolved = platform::FileSystemPath(m_pManager->ResolvePath(GStdStringTrans::WstringToString(source)));
    if (!fs::exists(fs::status(resolved))) return true;
    if (fs::equivalent(resolved, target)) return true;

    // Copied through the file-replacing helper: a copy to another file system works, and a
    // copy that fails leaves no partial file and the folder's earlier copy as it was.
    if (!files::CopyFileContent(resolved.string(), target.string())) {
        const boost::system::error_code code(errno ? errno : EIO, boost::system::system_category());
        const fs::filesystem_error error("boost::filesystem::copy_file", resolved, target, code);
        CSingleton<CLogManager>::GetInstance()->Log(std::string("boost::filesystem::copy_file error") + error.what(),
                                                   CLogManager::LOG_ERROR);
        return false;
    }
    return true;
}

std::wstring CAppearanceTextureHelper::CopyTextureToPath(const std::wstring& source, const std::wstring& folder,
                                                         bool overwrite) {
    if (source.empty() || folder.empty() || !m_pManager) return source;
    const std::wstring name = BareName(source);
    if (!CopyTexture(source, Destination(folder, name), overwrite)) return source;
    return name;
}

std::wstring CAppearanceTextureHelper::CopyTextureToPathAndRename(const std::wstring& source,
                                                                  const std::wstring& folder,
                                                                  const std::wstring& newName, bool overwrite) {
    if (source.empty() || folder.empty() || !m_pManager) return source;
    const std::string destination = Destination(folder, newName);
    if (!CopyTexture(source, destination, overwrite)) return source;
    return GStdStringTrans::StringToWString(destination);
}

std::wstring CAppearanceTextureHelper::ParserTextureFileToSha(const std::wstring& file) {
    if (!m_pManager) return std::wstring();
    const std::string resolved = m_pManager->ResolvePath(GStdStringTrans::WstringToString(file));
    if (resolved.empty()) return std::wstring();
    return GStdStringTrans::StringToWString(Sha1HexOfFile(resolved));
}

}  // namespace qel
