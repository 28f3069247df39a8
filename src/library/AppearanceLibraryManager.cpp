#include "CAppearanceLibraryManager.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <kernou/StringTrans.h>
#include <tavrel/RenderConfigManager.h>

#include "CAppearanceLibrary.h"
#include "CAppearanceParser.h"
#include "CAppearanceTemplate.h"
#include "CAppearanceUI.h"
#include "CAppearanceUIManager.h"
#include "library/StartupSteps.h"
#include "platform/Paths.h"
#include "platform/SystemFolders.h"

namespace qel {

namespace fs = boost::filesystem;

CAppearanceLibraryManager::CAppearanceLibraryManager()
    : m_uiManager(std::make_shared<CAppearanceUIManager>()),
      m_localizedId("chs"),
      m_shaderLevelOfDetail(LodFull),
      m_bUsePreEnvironmentMap(false),
      m_pEnvironmentMap(nullptr),
      m_bEnvironmentMapChanged(false),
      m_bInitialized(false),
      m_environmentMapSerial(0) {}

CAppearanceLibraryManager::CAppearanceLibraryManager(const CAppearanceLibraryManager& other) = default;

CAppearanceLibraryManager& CAppearanceLibraryManager::operator=(const CAppearanceLibraryManager& other) {
    if (this == &other) return *this;
    // The levels built for this manager's host map are never found again by name once their
    // list is overwritten: the texture cache lets go of them, as at destruction.
    ReleaseHostLevels();
    m_libraryPath = other.m_libraryPath;
    m_textureLibraryPath = other.m_textureLibraryPath;
    m_userLibraryTexturePath = other.m_userLibraryTexturePath;
    m_favoriteLibraryTexturePath = other.m_favoriteLibraryTexturePath;
    m_favoriteLibraryPath = other.m_favoriteLibraryPath;
    m_templates = other.m_templates;
    m_userLibraries = other.m_userLibraries;
    m_systemLibrary = other.m_systemLibrary;
    m_lightingLibrary = other.m_lightingLibrary;
    m_uiManager = other.m_uiManager;
    m_localizedId = other.m_localizedId;
    m_uiStrings = other.m_uiStrings;
    m_appearanceStrings = other.m_appearanceStrings;
    m_shaderLevelOfDetail = other.m_shaderLevelOfDetail;
    m_bUsePreEnvironmentMap = other.m_bUsePreEnvironmentMap;
    m_pEnvironmentMap = other.m_pEnvironmentMap;
    m_bEnvironmentMapChanged = other.m_bEnvironmentMapChanged;
    m_lodEnvironmentMap = other.m_lodEnvironmentMap;
    m_environmentImageList = other.m_environmentImageList;
    m_preLodEnvironmentMap = other.m_preLodEnvironmentMap;
    m_bInitialized = other.m_bInitialized;
    m_startUpReads = other.m_startUpReads;
    m_environmentMapSerial = other.m_environmentMapSerial;
    return *this;
}

// The static parser operations must never reach a destroyed manager.
CAppearanceLibraryManager::~CAppearanceLibraryManager() {
    CAppearanceParser::ReleaseManager(this);
    ReleaseHostLevels();
}

namespace {

// The extension from the last "." of the file name, compared exactly.
bool HasExtension(const fs::path& path, const char* extension) {
    return path.extension().string() == extension;
}

// Walks a shader folder depth-first, in listing order, reading every ".shaderpart" file.
bool LoadShaderParts(const fs::path& folder) {
    if (!fs::exists(folder)) return false;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        const fs::path& entry = it->path();
        // The type the listing already knows, rather than a query of the file system per test.
        const fs::file_status status = it->status();
        if (fs::is_directory(status)) LoadShaderParts(entry);
        if (fs::is_regular_file(status) && HasExtension(entry, ".shaderpart"))
            startup::AddShaderPartFile(entry.string());
    }
    return true;
}

// Adds to `added` every value of `after` that `before` does not hold under the same key.
template <class Map, class T>
void NoteAdded(const Map& before, const Map& after, std::vector<std::weak_ptr<T>>& added) {
    for (const auto& entry : after) {
        const auto found = before.find(entry.first);
        if (found == before.end() || found->second != entry.second) added.push_back(entry.second);
    }
}

bool IsAmong(const std::shared_ptr<CAppearanceLibrary>& library,
             const std::vector<std::weak_ptr<CAppearanceLibrary>>& libraries) {
    for (const std::weak_ptr<CAppearanceLibrary>& known : libraries)
        if (library && known.lock() == library) return true;
    return false;
}

// Erases every entry whose value is one of `objects` (those still alive).
template <class Map, class T>
void EraseAmong(Map& map, const std::vector<std::weak_ptr<T>>& objects) {
    for (const std::weak_ptr<T>& object : objects) {
        const std::shared_ptr<T> alive = object.lock();
        if (!alive) continue;
        for (auto it = map.begin(); it != map.end();) it = it->second == alive ? map.erase(it) : std::next(it);
    }
}

}  // namespace

bool CAppearanceLibraryManager::Initialize(const std::string& root, EnShaderLanguage language) {
    // Only a completed start-up counts: after a failure a later call runs it again.
    if (m_bInitialized) return true;
    if (root.empty()) return false;
    if (!m_libraryPath.empty()) ReleaseFailedStartUp();

    // What this start-up reads is what it adds to the registries, however it ends: the host
    // may register more of its own before a later run, which must keep that.
    const TemplateMap templates = m_templates;
    const auto forms = m_uiManager->m_uis;
    const LibraryMap libraries = m_userLibraries;
    const std::shared_ptr<CAppearanceLibrary> systemLibrary = m_systemLibrary;
    const std::shared_ptr<CAppearanceLibrary> lightingLibrary = m_lightingLibrary;
    const auto noteReads = [&] {
        m_startUpReads = CStartUpReads();
        NoteAdded(templates, m_templates, m_startUpReads.templates);
        NoteAdded(forms, m_uiManager->m_uis, m_startUpReads.forms);
        NoteAdded(libraries, m_userLibraries, m_startUpReads.libraries);
        if (m_systemLibrary && m_systemLibrary != systemLibrary) m_startUpReads.libraries.push_back(m_systemLibrary);
        if (m_lightingLibrary && m_lightingLibrary != lightingLibrary)
            m_startUpReads.libraries.push_back(m_lightingLibrary);
    };
    try {
        m_bInitialized = ReadRoot(root, language);
    } catch (...) {
        noteReads();
        throw;
    }
    noteReads();
    return m_bInitialized;
}

bool CAppearanceLibraryManager::ReadRoot(const std::string& root, EnShaderLanguage language) {
    m_libraryPath = root;
    m_textureLibraryPath = root + "/Textures";
    m_favoriteLibraryTexturePath = GStdStringTrans::StringToWString(root + "/Favorite Textures");

    const EnShaderLanguage resolved = ResolveShaderLanguage(language);
    LoadShaderParts(root + "/shaders/" + (resolved == GLSL ? "/glsl/" : "/hlsl/"));

    // Whether the folder exists is asked without the final separator, which would make a file
    // of that name look absent: such a file fails when it is listed, as the texture library
    // path does.
    const fs::path schemas = root + "/schemas/";
    if (!fs::exists(root + "/schemas")) return false;
    for (fs::directory_iterator it(schemas), end; it != end; ++it) {
        const fs::path& entry = it->path();
        if (!fs::is_regular_file(it->status())) continue;
        if (HasExtension(entry, ".schema"))
            LoadTemplates(entry.string());
        else if (HasExtension(entry, ".json"))
            m_uiManager->LoadFromFile(entry.string(), entry.filename().string());
    }
    if (m_templates.empty()) return false;

    startup::ReadLibraryConfiguration(*this, root);

    if (!fs::exists(m_textureLibraryPath)) return false;
    if (m_localizedId == "chs") {
        // The texture sub-folders would get the shell's folder settings here; that call has no
        // counterpart on this platform and its result was never used. The listing stays, so a
        // texture library path that is a file fails as it always did.
        for (fs::directory_iterator it(m_textureLibraryPath), end; it != end; ++it) {
        }
    }

    InitEnvironmentMap();
    return true;
}

void CAppearanceLibraryManager::ReleaseFailedStartUp() {
    // What the attempt registered and is still registered: templates, editing forms and
    // libraries. What the host registered since, and its settings (language, level of detail,
    // texture folders, environment map), stay. The form store is replaced rather than changed,
    // since a copy of this manager may share it.
    EraseAmong(m_templates, m_startUpReads.templates);
    EraseAmong(m_userLibraries, m_startUpReads.libraries);
    if (IsAmong(m_systemLibrary, m_startUpReads.libraries)) m_systemLibrary.reset();
    if (IsAmong(m_lightingLibrary, m_startUpReads.libraries)) m_lightingLibrary.reset();
    auto forms = std::make_shared<CAppearanceUIManager>(*m_uiManager);
    EraseAmong(forms->m_uis, m_startUpReads.forms);
    m_uiManager = forms;
    // The translation tables are the failed root's files, read when first asked for; the
    // next root has its own.
    m_uiStrings.clear();
    m_appearanceStrings.clear();
    m_startUpReads = CStartUpReads();
}

void CAppearanceLibraryManager::ForgetStartUpRead(const std::shared_ptr<CAppearanceLibrary>& library) {
    auto& reads = m_startUpReads.libraries;
    for (auto it = reads.begin(); it != reads.end();) it = it->lock() == library ? reads.erase(it) : std::next(it);
}

bool CAppearanceLibraryManager::LoadTemplates(const std::string& path) {
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = CAppearanceTemplate::CreateTemplate(path);
    if (!appearanceTemplate) return false;
    if (!appearanceTemplate->FindProperty("category")) return false;
    const std::string category = appearanceTemplate->GetPropertyValue<std::string>("category");
    if (m_templates.count(category)) return false;

    const std::shared_ptr<CPropertySet> shader = appearanceTemplate->GetPropertyValue<std::shared_ptr<CPropertySet>>("shader");
    if (shader) startup::RegisterAppearanceType(*shader);

    m_templates[category] = appearanceTemplate;
    return true;
}

std::shared_ptr<CAppearanceTemplate> CAppearanceLibraryManager::FindTemplate(const std::string& category) const {
    const auto found = m_templates.find(category);
    return found == m_templates.end() ? std::shared_ptr<CAppearanceTemplate>() : found->second;
}

bool CAppearanceLibraryManager::AddUserAppearanceLibrary(const std::shared_ptr<CAppearanceLibrary>& library) {
    if (!library) return false;
    return m_userLibraries.emplace(library->GetId(), library).second;
}

bool CAppearanceLibraryManager::DeleteUserAppearanceLibrary(const std::string& id) {
    return m_userLibraries.erase(id) > 0;
}

std::shared_ptr<CAppearanceLibrary> CAppearanceLibraryManager::FindUserAppearanceLibrary(const std::string& id) const {
    const auto found = m_userLibraries.find(id);
    return found == m_userLibraries.end() ? std::shared_ptr<CAppearanceLibrary>() : found->second;
}

void CAppearanceLibraryManager::Destroy() {
    m_templates.clear();
    m_userLibraries.clear();
}

namespace {

// Creates the folder (one level) when nothing exists under its name; raises on failure.
void EnsureFolder(const std::wstring& folder) {
    const fs::path path = platform::FileSystemPath(folder);
    if (!fs::exists(path)) fs::create_directory(path);
}

}  // namespace

void CAppearanceLibraryManager::SetUserLibraryTexturePath(const std::wstring& folder) {
    EnsureFolder(folder);
    m_userLibraryTexturePath = folder;
}

void CAppearanceLibraryManager::SetFavoriteLibraryTexturePath(const std::wstring& folder) {
    EnsureFolder(folder);
    m_favoriteLibraryTexturePath = folder;
}

const std::wstring& CAppearanceLibraryManager::GetFavoriteLibraryPath() {
    m_favoriteLibraryPath = platform::DocumentsFolder();
    return m_favoriteLibraryPath;
}

std::string CAppearanceLibraryManager::ResolvePath(const std::string& fileName) const {
    std::vector<std::string> candidates{fileName};
    // A folder that is not set gives no candidate, rather than one under the file-system root.
    const auto inFolder = [&](const std::string& folder) {
        if (!folder.empty()) candidates.push_back(folder + "/" + fileName);
    };
    inFolder(GStdStringTrans::WstringToString(m_userLibraryTexturePath));
    inFolder(GStdStringTrans::WstringToString(m_favoriteLibraryTexturePath));
    inFolder(m_textureLibraryPath);
    for (const std::string& candidate : candidates)
        if (fs::exists(candidate) && fs::is_regular_file(candidate)) return candidate;
    return std::string();
}

bool CAppearanceLibraryManager::BuildUI(const std::string& category, CAppearanceUIBuilder* builder) {
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = FindTemplate(category);
    if (!appearanceTemplate) return false;
    const std::shared_ptr<CAppearanceUI> ui = m_uiManager->Find(appearanceTemplate->GetAppearanceUI());
    if (!ui) return false;
    return ui->Visit(builder);
}

}  // namespace qel
