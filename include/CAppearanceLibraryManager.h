// The hub of one library root folder: starts up from the root (shader parts, templates,
// editing forms, configured libraries, sky-box environment map) and then serves templates,
// user libraries, folders, texture paths, localisation and the shader level of detail.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <kernou/Referenced.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>

#include "EnShaderLanguage.h"
#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibrary;
class CAppearancePreviewer;
class CAppearanceTemplate;
class CAppearanceTranslator;
class CAppearanceUI;
class CAppearanceUIBuilder;
class CAppearanceUIManager;
class CStateSet;

class VERNITH_API CAppearanceLibraryManager {
public:
    // A fixed underlying type: the manager stores whatever value the host sets.
    enum EnShaderLevelOfDetail : int {
        LodFull = 1,      // the full part lists ("shader_parts"), the default
        LodFast = 2,      // "shader_parts_fast"
        LodStandard = 3,  // "shader_parts_standard" (PBR on)
    };

    using TemplateMap = std::map<std::string, std::shared_ptr<CAppearanceTemplate>>;
    using LibraryMap = std::map<std::string, std::shared_ptr<CAppearanceLibrary>>;
    using TextureList = std::vector<CRefPtr<CTexture>>;
    using ImageList = std::vector<CRefPtr<CImage>>;

    CAppearanceLibraryManager();
    CAppearanceLibraryManager(const CAppearanceLibraryManager& other);
    CAppearanceLibraryManager& operator=(const CAppearanceLibraryManager& other);
    virtual ~CAppearanceLibraryManager();

    // ---- start-up ----

    // Reads the root folder. True at once when a start-up has already succeeded; false when
    // the root is empty, or has no "schemas" folder, no template, or no texture library folder.
    // A call after a failed one first lets go of what that one read (the templates, editing
    // forms and libraries it registered, not those registered since), then reads its own root.
    bool Initialize(const std::string& root, EnShaderLanguage language);

    // ---- templates ----

    // The template registered under the category, or an empty pointer.
    std::shared_ptr<CAppearanceTemplate> FindTemplate(const std::string& category) const;
    TemplateMap::const_iterator beginTemplate() const { return m_templates.begin(); }
    TemplateMap::const_iterator endTemplate() const { return m_templates.end(); }
    int templateCount() const { return static_cast<int>(m_templates.size()); }

    // A new appearance with the template's category and typed defaults; empty for an empty
    // template or one without "category". Conversion errors of the defaults pass through.
    std::shared_ptr<CAppearanceInstance> CreateAppearanceInstance(const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate,
                                                                  const std::string& id) const;

    // ---- libraries ----

    // False for an empty pointer or an identifier already registered (that library stays).
    bool AddUserAppearanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library);
    bool DeleteUserAppearanceLibrary(const std::string& id);
    std::shared_ptr<CAppearanceLibrary> FindUserAppearanceLibrary(const std::string& id) const;
    LibraryMap::const_iterator beginLibrary() const { return m_userLibraries.begin(); }
    LibraryMap::const_iterator endLibrary() const { return m_userLibraries.end(); }
    int userLibraryCount() const { return static_cast<int>(m_userLibraries.size()); }
    // Empties the template and user-library registries; the manager stays initialised.
    void Destroy();

    std::shared_ptr<CAppearanceLibrary> GetSystemLibrary() const { return m_systemLibrary; }
    std::shared_ptr<CAppearanceLibrary> GetLightingLibrary() const { return m_lightingLibrary; }
    void SetSystemLibrary(const std::shared_ptr<CAppearanceLibrary>& library) { m_systemLibrary = library; }
    void SetLightLibrary(const std::shared_ptr<CAppearanceLibrary>& library) { m_lightingLibrary = library; }

    // ---- folders and paths ----

    const std::string& GetLibraryPath() const { return m_libraryPath; }
    const std::string& GetTextureLibraryPath() const { return m_textureLibraryPath; }
    const std::wstring& GetUserLibraryTexturePath() const { return m_userLibraryTexturePath; }
    const std::wstring& GetFavoriteLibraryTexturePath() const { return m_favoriteLibraryTexturePath; }
    // Create the folder (one level) when missing, then store it; a failed creation raises
    // the file-system error and keeps the old folder.
    void SetUserLibraryTexturePath(const std::wstring& folder);
    void SetFavoriteLibraryTexturePath(const std::wstring& folder);
    // The user's documents folder (empty when there is none), refreshed by every call.
    const std::wstring& GetFavoriteLibraryPath();
    // The first existing regular file among the name itself and the name in the user,
    // favourite and texture library folders (folders not set are skipped); empty when none.
    std::string ResolvePath(const std::string& fileName) const;

    EnShaderLevelOfDetail GetShaderLevelOfDetail() const { return m_shaderLevelOfDetail; }
    void SetShaderLevelOfDetail(EnShaderLevelOfDetail level) { m_shaderLevelOfDetail = level; }

    // ---- forwarding ----

    // Walks the editing form of the category's template through the host's builder.
    bool BuildUI(const std::string& category, CAppearanceUIBuilder* builder);
    std::shared_ptr<CAppearanceTranslator> CreateTranslator(CStateSet* stateSet);
    // The result of the instance's type; false, with nothing done, for a null translator or
    // state set, or when no type serves the instance's category.
    bool Translate(const CAppearanceInstance& instance, CAppearanceTranslator* translator);
    bool Translate(const CAppearanceInstance& instance, CStateSet* stateSet);
    bool Preview(const CAppearanceInstance& instance, CAppearancePreviewer* previewer);

    // ---- environment map ----

    // Loads the six sky-box faces and builds the six pre-built levels of detail.
    bool InitEnvironmentMap();
    const ImageList& GetEnvironmentImageList() const { return m_environmentImageList; }
    // The host's own map (not owned; the host keeps it alive while it is set).
    void SetEnvironmentMap(CTexture* texture);
    void UsePreEnvironmentMap(bool use) { m_bUsePreEnvironmentMap = use; }
    // The six levels to sample, or null; points into the manager's own lists.
    const TextureList* GetLodEnvironmentMap() const;

    // ---- localisation ----

    void SetLocalizedId(const std::string& languageCode);
    const std::string& GetLocalizedId() const { return m_localizedId; }
    std::string LocalizeAppearanceString(const std::string& text);
    std::string LocalizeUiString(const std::string& text);

    // The store of editing-form descriptions.
    const std::shared_ptr<CAppearanceUIManager>& GetUIManager() const { return m_uiManager; }

protected:
    // Reads and registers one template file; false when it gives no template, has no
    // "category" or names a category already registered.
    bool LoadTemplates(const std::string& path);
    std::string LocalizeStringPrivate(const std::string& text, std::map<std::string, std::string>& table,
                                      const std::string& fileName);

private:
    // The facade converts the placements of the libraries a start-up read from library files.
    friend class CMaterialLibrary;

    // What one start-up added to the registries, however it ended. Weak: the host may let go
    // of any of it in the meantime.
    struct CStartUpReads {
        std::vector<std::weak_ptr<CAppearanceTemplate>> templates;
        std::vector<std::weak_ptr<CAppearanceUI>> forms;
        std::vector<std::weak_ptr<CAppearanceLibrary>> libraries;  // system, lighting and user libraries
    };

    // Steps 2 to 9 of a start-up: the folders, shader parts, templates, editing forms,
    // configured libraries and the environment map of the root.
    bool ReadRoot(const std::string& root, EnShaderLanguage language);
    bool BuildLevels(const void* source, const ImageList& images, TextureList& target) const;
    // Empties the levels of the host's map and drops them from the texture cache.
    void ReleaseHostLevels() const;
    // Lets go of the templates, editing forms and libraries that a failed start-up registered
    // and that are still registered, and of the translation tables read from its root, so
    // that the next one reads its own root; what the host registered stays.
    void ReleaseFailedStartUp();
    // A library the host reads a file into is the host's from then on, whatever registered
    // it: a later retry of the start-up keeps it.
    void ForgetStartUpRead(const std::shared_ptr<CAppearanceLibrary>& library);

    std::string m_libraryPath;
    std::string m_textureLibraryPath;
    std::wstring m_userLibraryTexturePath;
    std::wstring m_favoriteLibraryTexturePath;
    std::wstring m_favoriteLibraryPath;
    TemplateMap m_templates;
    LibraryMap m_userLibraries;
    std::shared_ptr<CAppearanceLibrary> m_systemLibrary;
    std::shared_ptr<CAppearanceLibrary> m_lightingLibrary;
    std::shared_ptr<CAppearanceUIManager> m_uiManager;
    std::string m_localizedId;
    std::map<std::string, std::string> m_uiStrings;
    std::map<std::string, std::string> m_appearanceStrings;
    EnShaderLevelOfDetail m_shaderLevelOfDetail;
    bool m_bUsePreEnvironmentMap;
    CTexture* m_pEnvironmentMap;
    mutable bool m_bEnvironmentMapChanged;
    mutable TextureList m_lodEnvironmentMap;
    ImageList m_environmentImageList;
    TextureList m_preLodEnvironmentMap;
    // Completed start-up: a failed one does not count, so a later call runs it again.
    bool m_bInitialized;
    // What the last start-up read.
    CStartUpReads m_startUpReads;
    // A serial number per host map, so the level names of a new map never repeat those of
    // an earlier map that happened to live at the same address.
    mutable unsigned long long m_environmentMapSerial;
};

}  // namespace qel
