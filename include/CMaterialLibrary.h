// The facade through which a host uses the material library: one library manager for one
// root folder, the user library "Customer Library", and the map from material identifiers to
// the render state sets the materials are translated into. The host derives its own class.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kernou/Referenced.h>
#include <tavrel/StateSet.h>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibrary;
class CAppearanceLibraryManager;
class CTexture;

class VERNITH_API CMaterialLibrary {
public:
    CMaterialLibrary(const CMaterialLibrary&) = delete;
    CMaterialLibrary& operator=(const CMaterialLibrary&) = delete;

    // Translates the user library's material again into its state set (a new one when the
    // material is not mapped yet).
    virtual void UpdateMaterial(const std::wstring& id);
    // Removes the first material mapped to the state set, through RemoveMaterial by id;
    // false only for a null state set.
    virtual bool RemoveMaterial(const CStateSet* stateSet);
    // Removes the material from the user library and the map; false for an empty identifier
    // or without manager and user library.
    virtual bool RemoveMaterial(const std::wstring& id);
    // Empties the map and the user library; false without manager and user library.
    virtual bool ClearMap();

    // Starts the library on the root folder until a start-up succeeds: false when this call's
    // start-up fails; once one has succeeded, later calls start nothing and give true. Every
    // call that gets past start-up takes the user library registered at that moment, and
    // brings its placements and the system library's to the current unit.
    bool SetSystemlibrary(const std::wstring& root);
    // The library manager (owned by the facade), or null before the first SetSystemlibrary.
    CAppearanceLibraryManager* GetMaterialManager() const { return m_pManager; }
    // A new material identifier: a GUID text of 38 characters.
    std::string newGUID();

    // A material of the template in the user library, mapped and translated; an empty
    // identifier gets a new GUID; one the user library holds is returned unchanged.
    std::shared_ptr<CAppearanceInstance> CreateMaterial(const std::string& templateName, const std::wstring& id);
    // A material of the template under a new identifier, mapped and translated, in no library.
    std::shared_ptr<CAppearanceInstance> CreateMaterialInstance(const std::string& templateName);
    // A "Generic" material taking its colours, shininess and texture file from the host's
    // state set, which it is mapped to and translated into.
    std::shared_ptr<CAppearanceInstance> CreateMaterial(const CStateSet* stateSet, const std::wstring& id);
    // A copy of the source under the identifier, added to the user library, mapped and
    // translated; empty when the user library already holds that identifier.
    std::shared_ptr<CAppearanceInstance> CopyMaterial(const std::shared_ptr<CAppearanceInstance>& source,
                                                      const std::wstring& id);
    // The appearance of the archive folder + file, added to the caller's library; no state set.
    std::shared_ptr<CAppearanceInstance> CreateMaterial(CAppearanceLibrary& library, const std::wstring& folder,
                                                        const std::wstring& file);
    // The user library's material of the identifier, or an empty pointer.
    std::shared_ptr<CAppearanceInstance> FindMaterial(const std::wstring& id) const;

    // The identifier mapped to the state set (the first in identifier order), or L"".
    std::wstring GetIDbyStateSet(const CStateSet* stateSet) const;
    bool IsStateSetExist(const CStateSet* stateSet) const;
    bool IsMaterialExist(const std::wstring& id) const;
    // A reference of the caller's own on the mapped state set, or null.
    CRefPtr<CStateSet> GetStateSetbyID(const std::wstring& id) const;
    CRefPtr<CStateSet> GetStateSetbyAppearance(std::shared_ptr<CAppearanceInstance> instance) const;

    // The host's environment map, handed to the manager (no reference is taken).
    void SetEnvironmentMap(CTexture* texture);
    bool IsPBREnabled();
    // Standard part lists for true, full ones for false; translates every mapped material of
    // the user library again.
    void SetPBREnabled(bool enabled);

    // ---- library files and folders ----

    // Reads the library folder folder + "/" + libraryId into the library of that identifier.
    bool LoadApperanceLibrary(const std::wstring& folder, const std::wstring& libraryId);
    // Reads the library file into the library of its identifier. Library files hold their
    // placements in metres: read into the system or the user library, they are converted to
    // the current unit.
    bool LoadApperanceLibrary(const std::wstring& file);
    // True at once for the remembered user library file; else loads and remembers the file.
    bool LoadUserlibrary(const std::wstring& file);
    // Copies the library's texture files into the texture folder (when given), then writes
    // the library file with placements in metres.
    bool SaveApperanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library, const std::wstring& file,
                              const std::wstring& textureFolder, bool overwrite);
    // Writes the library as the folder folder + "/" + the library's identifier.
    bool SaveApperanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library, const std::wstring& folder);
    // Writes the registered "Customer Library" to the file (the remembered one when empty).
    bool SaveUserLibrary(const std::wstring& file, const std::wstring& textureFolder, bool overwrite);

    // The texture length unit: "m", "dm", "cm", "mm", "inch" or "feet".
    std::string GetTextureUnit() { return m_textureUnit; }
    // Rescales the texture placements of the system and user libraries to the new unit.
    void SetTextureUnit(const std::string& unit);

protected:
    CMaterialLibrary();
    virtual ~CMaterialLibrary();

    // Multiplies "scale" and "offset" of the diffuse and normal textures of the system and
    // user libraries by the factor.
    void UpdateTextureUnit(float factor);

private:
    // Maps a new state set under the instance's identifier and translates the instance into it.
    void MapNewStateSet(const std::shared_ptr<CAppearanceInstance>& instance);
    // The narrow identifier, or a new GUID text for an empty one.
    std::string KeyOf(const std::wstring& id);
    // Library files hold their placements in metres, while the system and user libraries
    // follow the current unit. The unit in which a library the facade read or converted holds
    // its placements; a library without one holds them in the current unit.
    struct CLibraryUnit {
        std::weak_ptr<CAppearanceLibrary> library;
        std::string unit;
    };
    void NoteUnit(const std::shared_ptr<CAppearanceLibrary>& library, const std::string& unit);
    std::string UnitOf(const std::shared_ptr<CAppearanceLibrary>& library) const;
    // Notes the libraries the last start-up read as held in metres.
    void NoteStartUpLibraries();
    // Brings the system and user libraries, each from its own unit, to the current unit,
    // under the guards of a unit change (a manager and a user library).
    void ConvertToCurrentUnit();

    CAppearanceLibraryManager* m_pManager;
    std::shared_ptr<CAppearanceLibrary> m_userLibrary;
    std::wstring m_systemLibraryPath;
    std::wstring m_userLibraryPath;
    std::map<std::wstring, CRefPtr<CStateSet>> m_stateSets;
    std::string m_textureUnit;
    // Whether a start-up has succeeded; until then every SetSystemlibrary runs one.
    bool m_bStarted;
    std::vector<CLibraryUnit> m_libraryUnits;
};

}  // namespace qel
