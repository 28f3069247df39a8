// The facade's library files and folders, and the texture length unit.
#include <boost/filesystem.hpp>

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceLibraryParser.h"
#include "CAppearanceTextureHelper.h"
#include "CMaterialLibrary.h"
#include "MaterialKeys.h"
#include "platform/Paths.h"

namespace qel {

namespace fs = boost::filesystem;

std::shared_ptr<CAppearanceInstance> CMaterialLibrary::CreateMaterial(CAppearanceLibrary& library,
                                                                      const std::wstring& folder,
                                                                      const std::wstring& file) {
    if (!m_pManager) return nullptr;
    CAppearanceLibraryParser parser(m_pManager);
    return parser.AppearanceFromCompressFile(library, folder, file);
}

bool CMaterialLibrary::LoadApperanceLibrary(const std::wstring& folder, const std::wstring& libraryId) {
    if (!m_pManager) return false;
    CAppearanceLibraryParser parser(m_pManager);
    const std::shared_ptr<CAppearanceLibrary> registered =
        m_pManager->FindUserAppearanceLibrary(GStdStringTrans::WstringToString(libraryId));
    if (registered) {
        m_pManager->ForgetStartUpRead(registered);
        return parser.AppearanceLibraryFromCompressFile(*registered, folder, libraryId);
    }
    const std::shared_ptr<CAppearanceLibrary> library = parser.AppearanceLibraryFromCompressFile(folder, libraryId);
    if (!library) return false;
    return m_pManager->AddUserAppearanceLibrary(library);
}

bool CMaterialLibrary::LoadApperanceLibrary(const std::wstring& file) {
    if (!m_pManager) return false;
    CAppearanceLibraryParser parser(m_pManager);
    const std::string id = parser.GetAppearanceLibraryId(file);
    if (id.empty()) return false;
    const std::shared_ptr<CAppearanceLibrary> registered = m_pManager->FindUserAppearanceLibrary(id);
    if (registered) {
        // The file was written in metres. A read that gets to the appearances empties the
        // library first, so what it leaves there, also when it raises part-way, is in metres;
        // in the system or the user library it comes to the current unit.
        const auto fromMetres = [this, &registered] {
            NoteUnit(registered, "m");
            ConvertToCurrentUnit();
        };
        // What the host reads into a library is the host's, whatever read it first.
        m_pManager->ForgetStartUpRead(registered);
        bool read = false;
        try {
            read = parser.AppearanceLibraryFromFile(*registered, file);
        } catch (...) {
            try {
                fromMetres();
            } catch (...) {
                // The read's error is the one the caller sees.
            }
            throw;
        }
        if (!read) return false;  // the library is untouched
        fromMetres();
        return true;
    }
    // A library registered by this load is none that a unit change converts: it stays as read,
    // in metres, until a start-up call takes it as the user library.
    const std::shared_ptr<CAppearanceLibrary> library = parser.AppearanceLibraryFromFile(file);
    if (!library) return false;
    if (!m_pManager->AddUserAppearanceLibrary(library)) return false;
    NoteUnit(library, "m");
    return true;
}

// The current path counts as loaded already, and nothing is read for it. The path changes only
// after a successful load, so a failed one leaves SaveUserLibrary's default target as it was.
bool CMaterialLibrary::LoadUserlibrary(const std::wstring& file) {
    if (file == m_userLibraryPath) return true;
    const bool loaded = LoadApperanceLibrary(file);
    if (loaded) m_userLibraryPath = file;
    return loaded;
}

namespace {

// Puts the unit back when the save is done, also when it throws.
class CUnitRestorer {
public:
    CUnitRestorer(CMaterialLibrary& facade, void (CMaterialLibrary::*set)(const std::string&), std::string unit)
        : m_facade(facade), m_set(set), m_unit(std::move(unit)) {}
    ~CUnitRestorer() {
        try {
            (m_facade.*m_set)(m_unit);
        } catch (...) {
            // A rescaling error while unwinding must not end the process; the original
            // error is the one the caller sees.
        }
    }
    CUnitRestorer(const CUnitRestorer&) = delete;
    CUnitRestorer& operator=(const CUnitRestorer&) = delete;

private:
    CMaterialLibrary& m_facade;
    void (CMaterialLibrary::*m_set)(const std::string&);
    // Held as a copy, because the facade's own m_textureUnit reads "m" while the save is running.
    std::string m_unit;
};

}  // namespace

// Writes the library with its texture lengths in metres, whatever unit the facade is working in.
// If a texture folder is given, it is created when absent (one level only), and the diffuse and
// normal texture files are copied there before the library is written.
bool CMaterialLibrary::SaveApperanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library,
                                            const std::wstring& file, const std::wstring& textureFolder,
                                            bool overwrite) {
    if (!m_pManager || !library) return false;
    if (!textureFolder.empty()) {
        const fs::path folder = platform::FileSystemPath(textureFolder);
        if (!fs::exists(folder)) fs::create_directory(folder);
        CAppearanceTextureHelper helper(m_pManager);
        for (const auto& entry : *library) {
            for (const std::shared_ptr<CAppearanceInstance>& texture :
                 {entry.second->GetDiffuseTexture(), entry.second->GetNormalTexture()}) {
                if (!texture || texture->GetTextureFile().empty()) continue;
                const std::wstring copied = helper.CopyTextureToPath(
                    GStdStringTrans::StringToWString(texture->GetTextureFile()), textureFolder, overwrite);
                // The live material is changed, not just the written file: it goes on naming the
                // copied texture after the save.
                texture->SetTextureFile(GStdStringTrans::WstringToString(copied));
            }
        }
    }

    // Must be built before the switch to metres, while m_textureUnit still names the old unit. It
    // is destroyed after the parser has returned, so the file gets the metre values. With "cm"
    // set, a scale of 50 is multiplied by 10 / 1000 and written as 0.5, then multiplied by 1000 /
    // 10 to come back to 50, apart from float rounding.
    CUnitRestorer restore(*this, &CMaterialLibrary::SetTextureUnit, m_textureUnit);
    SetTextureUnit("m");
    CAppearanceLibraryParser parser(m_pManager);
    return parser.AppearanceLibraryToFile(library, file);
}

bool CMaterialLibrary::SaveApperanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library,
                                            const std::wstring& folder) {
    if (!m_pManager || !library) return false;
    CAppearanceLibraryParser parser(m_pManager);
    // The library's identifier is passed as the name within the folder, matching the libraryId
    // that LoadApperanceLibrary hands to the parser when reading.
    return parser.AppearanceLibraryToCompressFile(library, folder, GStdStringTrans::StringToWString(library->GetId()));
}

bool CMaterialLibrary::SaveUserLibrary(const std::wstring& file, const std::wstring& textureFolder, bool overwrite) {
    if (!m_pManager) return false;
    const std::shared_ptr<CAppearanceLibrary> library = m_pManager->FindUserAppearanceLibrary(LIBRARY_USER);
    if (!library) return false;
    // An empty file name means the current user library path: the default from SetSystemlibrary or
    // the file last loaded by LoadUserlibrary.
    return SaveApperanceLibrary(library, file.empty() ? m_userLibraryPath : file, textureFolder, overwrite);
}

namespace {

// Millimetres of a unit; false for a name outside the six.
bool UnitLength(const std::string& unit, float& millimetres) {
    static const struct {
        const char* name;
        float millimetres;
    } kUnits[] = {{"m", 1000.0f}, {"dm", 100.0f}, {"cm", 10.0f}, {"mm", 1.0f}, {"inch", 25.4f}, {"feet", 304.8f}};
    // Names are compared exactly, so "M" or "meter" is not known. On false, millimetres keeps the
    // caller's value.
    for (const auto& known : kUnits) {
        if (unit == known.name) {
            millimetres = known.millimetres;
            return true;
        }
    }
    return false;
}

// The single-precision factor from one unit to another, both among the six.
float UnitFactor(const std::string& from, const std::string& to) {
    float current = 0.0f;
    float next = 0.0f;
    UnitLength(from, current);
    UnitLength(to, next);
    return current / next;
}

void Rescale(const std::shared_ptr<CAppearanceInstance>& texture, float factor) {
    if (!texture) return;
    // Both properties are lengths in the texture unit, so they take the same factor; changing only
    // one would shift the texture against its own size.
    for (const char* key : {"scale", "offset"}) {
        CVec2<float> value = texture->GetPropertyValue<CVec2<float>>(key);
        value.x *= factor;
        value.y *= factor;
        // The vector read above is a local copy, so the scaled values reach the texture only
        // through this call.
        texture->SetProperty(key, CPropertyValue::Create(value));
    }
}

// The diffuse and normal textures of every appearance, in identifier order.
void RescaleLibrary(const CAppearanceLibrary& library, float factor) {
    for (const auto& entry : library) {
        Rescale(entry.second->GetDiffuseTexture(), factor);
        Rescale(entry.second->GetNormalTexture(), factor);
    }
}

}  // namespace

void CMaterialLibrary::SetTextureUnit(const std::string& unit) {
    float next = 0.0f;
    if (!UnitLength(unit, next)) return;
    if (unit == m_textureUnit) return;
    // Both libraries converted from the same unit, the current one (a system library the
    // host set on the manager since may hold another).
    ConvertToCurrentUnit();
    UpdateTextureUnit(UnitFactor(m_textureUnit, unit));
    m_textureUnit = unit;
    if (m_pManager && m_userLibrary)
        for (const std::shared_ptr<CAppearanceLibrary>& library : {m_pManager->GetSystemLibrary(), m_userLibrary})
            NoteUnit(library, unit);
}

void CMaterialLibrary::UpdateTextureUnit(float factor) {
    if (!m_pManager || !m_userLibrary) return;
    // One library in both slots is rescaled once.
    const std::shared_ptr<CAppearanceLibrary> system = m_pManager->GetSystemLibrary();
    if (system) RescaleLibrary(*system, factor);
    if (m_userLibrary != system) RescaleLibrary(*m_userLibrary, factor);
}

void CMaterialLibrary::NoteUnit(const std::shared_ptr<CAppearanceLibrary>& library, const std::string& unit) {
    if (!library) return;
    for (auto it = m_libraryUnits.begin(); it != m_libraryUnits.end();) {
        const std::shared_ptr<CAppearanceLibrary> noted = it->library.lock();
        if (!noted) {
            it = m_libraryUnits.erase(it);  // a library let go of since
            continue;
        }
        if (noted == library) {
            it->unit = unit;
            return;
        }
        ++it;
    }
    m_libraryUnits.push_back(CLibraryUnit{library, unit});
}

std::string CMaterialLibrary::UnitOf(const std::shared_ptr<CAppearanceLibrary>& library) const {
    for (const CLibraryUnit& noted : m_libraryUnits)
        if (noted.library.lock() == library) return noted.unit;
    return m_textureUnit;
}

void CMaterialLibrary::NoteStartUpLibraries() {
    for (const std::weak_ptr<CAppearanceLibrary>& library : m_pManager->m_startUpReads.libraries)
        NoteUnit(library.lock(), "m");
}

void CMaterialLibrary::ConvertToCurrentUnit() {
    if (!m_pManager || !m_userLibrary) return;
    // One library that is both is converted once: the second time it is in the unit already.
    for (const std::shared_ptr<CAppearanceLibrary>& library : {m_pManager->GetSystemLibrary(), m_userLibrary}) {
        if (!library) continue;
        const std::string unit = UnitOf(library);
        if (unit != m_textureUnit) RescaleLibrary(*library, UnitFactor(unit, m_textureUnit));
        NoteUnit(library, m_textureUnit);
    }
}

}  // namespace qel
