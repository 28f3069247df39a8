// Copies texture files into a folder, under their own name or a new one, and gives the
// SHA-1 fingerprint of a texture file; texture names are resolved through a library manager.
#pragma once

#include <string>

#include "VernithExport.h"

namespace qel {

class CAppearanceLibraryManager;

class VERNITH_API CAppearanceTextureHelper {
public:
    // The manager that resolves texture names; it must outlive every call. Without one
    // every operation refuses: the copies return the source unchanged, the fingerprint "".
    explicit CAppearanceTextureHelper(CAppearanceLibraryManager* manager);
    CAppearanceTextureHelper(const CAppearanceTextureHelper& other) = default;
    CAppearanceTextureHelper& operator=(const CAppearanceTextureHelper& other) = default;
    CAppearanceTextureHelper& operator=(CAppearanceTextureHelper&& other) = default;

    // Copies the resolved source to folder + separator + the source's bare name (the part
    // after its last "/" or "\") and returns the bare name, also when nothing had to be
    // copied (a file already there and overwrite false, a source that resolves to no file
    // or to the destination itself). The source unchanged when the source or the folder is
    // empty, or when the copy fails (logged). File-system errors of the existence and
    // same-file tests pass through.
    std::wstring CopyTextureToPath(const std::wstring& source, const std::wstring& folder, bool overwrite);
    // As CopyTextureToPath with folder + separator + newName as the destination, which is
    // also the result in place of the bare name.
    std::wstring CopyTextureToPathAndRename(const std::wstring& source, const std::wstring& folder,
                                            const std::wstring& newName, bool overwrite);
    // The SHA-1 of the resolved file's content as 40 lowercase hexadecimal digits; "" when
    // the name resolves to no file or the file cannot be read.
    std::wstring ParserTextureFileToSha(const std::wstring& file);

private:
    CAppearanceTextureHelper() : m_pManager(nullptr) {}

    // The copy that both copy operations share; false when the copy itself failed.
    bool CopyTexture(const std::wstring& source, const std::string& destination, bool overwrite);

    CAppearanceLibraryManager* m_pManager;
};

}  // namespace qel
