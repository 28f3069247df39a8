/*
 * Keeps materials in step with the state sets that show them. A material is an appearance
 * instance, normally held by the user library under a narrow identifier, while m_stateSets maps
 * the same identifier, widened, to its state set. Creating, copying or updating a material ends in
 * the manager's Translate, which writes the instance into that state set. SetSystemlibrary has to
 * succeed first, because it creates the manager and looks up the user library; until then the
 * material calls return null, false or do nothing.
 */
#include "CMaterialLibrary.h"

#include <string>

#include <kernou/Color.h>
#include <kernou/StringTrans.h>
#include <tavrel/TextureState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "MaterialKeys.h"
#include "platform/SystemFolders.h"

namespace qel {

// The unit starts as metres, the unit library files are read in, so the first conversion changes
// nothing unless SetTextureUnit was called before.
CMaterialLibrary::CMaterialLibrary() : m_pManager(nullptr), m_textureUnit("m"), m_bStarted(false) {}

CMaterialLibrary::~CMaterialLibrary() {
    delete m_pManager;
    m_pManager = nullptr;
}

// A call after a successful start-up reads nothing: it records the new root, looks the user
// library up again and converts units. The default user library path is set only while that path
// is empty, so a later root does not move it.
bool CMaterialLibrary::SetSystemlibrary(const std::wstring& root) {
    if (!m_pManager) m_pManager = new CAppearanceLibraryManager();
    // Until a start-up has succeeded, each call runs one on its own root; afterwards none runs.
    if (!m_bStarted) {
        // The libraries it reads hold the placements of their files, in metres, also when it
        // fails or raises part-way.
        bool started = false;
        try {
            started = m_pManager->Initialize(GStdStringTrans::WstringToString(root), FromRenderSystem);
        } catch (...) {
            try {
                NoteStartUpLibraries();
            } catch (...) {
                // The start-up's error is the one the caller sees.
            }
            // The inner handler has ended by now, so this raises the start-up's error again.
            // m_bStarted is still false, and the next call starts up once more on the same
            // manager.
            throw;
        }
        // Has to come before ConvertToCurrentUnit: a library without a noted unit counts as being
        // in the current one and would be left unscaled. With "mm" current, a library noted as "m"
        // is scaled by 1000 / 1 = 1000.
        NoteStartUpLibraries();
        if (!started) return false;
        m_bStarted = true;
    }
    m_systemLibraryPath = root;
    if (m_userLibraryPath.empty()) m_userLibraryPath = root + L"/Customer.mlib";
    m_userLibrary = m_pManager->FindUserAppearanceLibrary(LIBRARY_USER);
    // A user library taken only now, and the system library, which no unit change converted
    // while there was none, come to the current unit.
    ConvertToCurrentUnit();
    return true;
}

namespace {

// The value's last `digits` hexadecimal digits, most significant first.
void AppendHex(std::string& text, unsigned long value, int digits, const char* alphabet) {
    // With four digits the shifts are 12, 8, 4 and 0, so 0x1A2B gives "1A2B"; digits above the
    // requested count are dropped and leading zeros are kept.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += alphabet[(value >> shift) & 0xF];
}

}  // namespace

// Returns an empty text when the platform supplies no identifier.
std::string CMaterialLibrary::newGUID() {
    platform::GuidValue guid{};
    if (!platform::CreateGuid(guid)) return std::string();
    // "{%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X}", the third group in small letters,
    // written digit by digit: a material made from a template needs one, and the formatted
    // print took a noticeable share of making it.
    static const char kUpper[] = "0123456789ABCDEF";
    static const char kLower[] = "0123456789abcdef";
    std::string text;
    // 32 digits, 4 hyphens and 2 braces make 38 characters.
    text.reserve(38);
    text += '{';
    AppendHex(text, guid.data1, 8, kUpper);
    text += '-';
    AppendHex(text, guid.data2, 4, kUpper);
    text += '-';
    AppendHex(text, guid.data3, 4, kLower);
    text += '-';
    AppendHex(text, guid.data4[0], 2, kUpper);
    AppendHex(text, guid.data4[1], 2, kUpper);
    text += '-';
    for (int i = 2; i < 8; ++i) AppendHex(text, guid.data4[i], 2, kUpper);
    text += '}';
    return text;
}

std::string CMaterialLibrary::KeyOf(const std::wstring& id) {
    const std::string key = GStdStringTrans::WstringToString(id);
    return key.empty() ? newGUID() : key;
}

// Expects a non-null manager, which the callers check. An entry already under the identifier is
// replaced, so a holder of the earlier state set no longer sees updates; UpdateMaterial therefore
// comes here only when nothing is mapped.
void CMaterialLibrary::MapNewStateSet(const std::shared_ptr<CAppearanceInstance>& instance) {
    const CRefPtr<CStateSet> stateSet(new CStateSet());
    m_stateSets[GStdStringTrans::StringToWString(instance->GetId())] = stateSet;
    m_pManager->Translate(*instance, stateSet.get());
}

// An identifier already in the user library gives back the material held there, unchanged and
// whatever template is asked for. An empty identifier gets a new GUID through KeyOf.
std::shared_ptr<CAppearanceInstance> CMaterialLibrary::CreateMaterial(const std::string& templateName,
                                                                      const std::wstring& id) {
    if (!m_pManager || !m_userLibrary) return nullptr;
    const std::string key = KeyOf(id);
    if (const std::shared_ptr<CAppearanceInstance> held = m_userLibrary->FindInstance(key)) return held;
    const auto appearanceTemplate = m_pManager->FindTemplate(templateName);
    if (!appearanceTemplate) return nullptr;
    const std::shared_ptr<CAppearanceInstance> instance = m_pManager->CreateAppearanceInstance(appearanceTemplate, key);
    if (!instance) return nullptr;
    m_userLibrary->AddInstance(instance);
    MapNewStateSet(instance);
    return instance;
}

// The instance gets a state set but is not added to the user library. FindMaterial therefore does
// not find it, and UpdateMaterial and SetPBREnabled pass it over.
std::shared_ptr<CAppearanceInstance> CMaterialLibrary::CreateMaterialInstance(const std::string& templateName) {
    if (!m_pManager) return nullptr;
    const std::string key = newGUID();
    const auto appearanceTemplate = m_pManager->FindTemplate(templateName);
    if (!appearanceTemplate) return nullptr;
    const std::shared_ptr<CAppearanceInstance> instance = m_pManager->CreateAppearanceInstance(appearanceTemplate, key);
    if (!instance) return nullptr;
    MapNewStateSet(instance);
    return instance;
}

namespace {

CVec4<float> ToVector(const CColor& color) {
    float values[4];
    CColor::MakeFloatArray(color, values);
    return CVec4<float>(values[0], values[1], values[2], values[3]);
}

}  // namespace

// A state set stands for one material: if it is mapped already, that material is returned and the
// given identifier is ignored. Otherwise, if the identifier names a held material, that one takes
// on the colours of the state set.
std::shared_ptr<CAppearanceInstance> CMaterialLibrary::CreateMaterial(const CStateSet* stateSet, const std::wstring& id) {
    if (!stateSet) return nullptr;
    const std::wstring mapped = GetIDbyStateSet(stateSet);
    if (!mapped.empty()) return FindMaterial(mapped);

    const std::shared_ptr<CAppearanceInstance> instance = CreateMaterial(CATEGORY_GENERIC, id);
    if (!instance) return nullptr;

    instance->SetAmbient(ToVector(stateSet->GetAmbient()));
    instance->SetDiffuse(ToVector(stateSet->GetDiffuse()));
    instance->SetSpecular(ToVector(stateSet->GetSpecular()));
    instance->SetShininess(stateSet->GetShininess());

    if (!stateSet->GetTextureStates().empty()) {
        const CTextureState* textureState = nullptr;
        // With an environment map the diffuse texture is taken from texture state 2, otherwise
        // from state 0 if that has a texture. State 2 may be null, hence the check before its name
        // is read.
        if (stateSet->GetEnvironmentMapIdx() != -1) {
            instance->SetUseDiffuseTexture(true);
            textureState = stateSet->GetTextureState(2);
        } else if (stateSet->GetTextureState(0) && stateSet->GetTextureState(0)->GetTexture()) {
            instance->SetUseDiffuseTexture(true);
            textureState = stateSet->GetTextureState(0);
        }
        const std::shared_ptr<CAppearanceInstance> texture = instance->GetDiffuseTexture();
        if (texture && textureState) texture->SetTextureFile(GStdStringTrans::WstringToString(textureState->GetTextureName()));
    }
    instance->SetEditType(1);

    // The host's state set takes the place of the one made for a new material.
    CStateSet* hostStateSet = const_cast<CStateSet*>(stateSet);
    // From here on GetIDbyStateSet finds the material by the host's pointer, so a second call with
    // this state set returns early. The const is cast away because the translation writes into the
    // host's own object.
    m_stateSets[GStdStringTrans::StringToWString(instance->GetId())] = hostStateSet;
    m_pManager->Translate(*instance, hostStateSet);
    return instance;
}

// Unlike CreateMaterial, an identifier already in use gives null here and not the held material.
std::shared_ptr<CAppearanceInstance> CMaterialLibrary::CopyMaterial(const std::shared_ptr<CAppearanceInstance>& source,
                                                                    const std::wstring& id) {
    if (!m_pManager || !m_userLibrary || !source) return nullptr;
    const std::string key = KeyOf(id);
    // A copy that the user library would refuse is neither handed out nor mapped: the
    // library's own material of that identifier and its state set stay as they are.
    if (m_userLibrary->FindInstance(key)) return nullptr;
    const std::shared_ptr<CAppearanceInstance> copy = source->Clone(key);
    copy->SetEditType(1);
    if (!m_userLibrary->AddInstance(copy)) return nullptr;
    MapNewStateSet(copy);
    return copy;
}

std::shared_ptr<CAppearanceInstance> CMaterialLibrary::FindMaterial(const std::wstring& id) const {
    if (!m_pManager || !m_userLibrary) return nullptr;
    return m_userLibrary->FindInstance(GStdStringTrans::WstringToString(id));
}

// Call this after changing an instance's properties. It writes into the state set already mapped,
// so whoever holds that state set sees the change.
void CMaterialLibrary::UpdateMaterial(const std::wstring& id) {
    if (!m_pManager || !m_userLibrary) return;
    const std::shared_ptr<CAppearanceInstance> instance = m_userLibrary->FindInstance(GStdStringTrans::WstringToString(id));
    if (!instance) return;
    const auto mapped = m_stateSets.find(id);
    if (mapped != m_stateSets.end())
        m_pManager->Translate(*instance, mapped->second.get());
    else
        MapNewStateSet(instance);
}

// True means the request could be carried out, not that a material of that identifier existed.
bool CMaterialLibrary::RemoveMaterial(const std::wstring& id) {
    if (id.empty() || !m_pManager || !m_userLibrary) return false;
    m_userLibrary->DeleteInstance(GStdStringTrans::WstringToString(id));
    m_stateSets.erase(id);
    return true;
}

bool CMaterialLibrary::RemoveMaterial(const CStateSet* stateSet) {
    if (!stateSet) return false;
    for (const auto& entry : m_stateSets) {
        if (entry.second.get() == stateSet) {
            const std::wstring id = entry.first;  // stays valid after the entry is erased
            RemoveMaterial(id);
            // The removal may have erased the entry the loop stands on, which invalidates its
            // iterator, so the loop must not go on.
            break;
        }
    }
    return true;
}

// Empties the user library as well as the map of state sets.
bool CMaterialLibrary::ClearMap() {
    if (!m_pManager || !m_userLibrary) return false;
    m_stateSets.clear();
    return m_userLibrary->ClearInstances();
}

// Compares pointers, not contents, and walks the map, so the cost grows with the number of
// materials. An empty text means the state set is not mapped.
std::wstring CMaterialLibrary::GetIDbyStateSet(const CStateSet* stateSet) const {
    for (const auto& entry : m_stateSets)
        if (entry.second.get() == stateSet) return entry.first;
    return std::wstring();
}

bool CMaterialLibrary::IsStateSetExist(const CStateSet* stateSet) const {
    return !GetIDbyStateSet(stateSet).empty();
}

// Answers from the map of state sets, not from the user library: a material read from a library
// file counts only once UpdateMaterial has mapped it, though FindMaterial finds it before.
bool CMaterialLibrary::IsMaterialExist(const std::wstring& id) const {
    return m_stateSets.count(id) > 0;
}

// Looks up without creating: an unmapped identifier gives a null pointer and adds no entry.
CRefPtr<CStateSet> CMaterialLibrary::GetStateSetbyID(const std::wstring& id) const {
    const auto found = m_stateSets.find(id);
    return found == m_stateSets.end() ? CRefPtr<CStateSet>() : found->second;
}

CRefPtr<CStateSet> CMaterialLibrary::GetStateSetbyAppearance(std::shared_ptr<CAppearanceInstance> instance) const {
    if (!instance) return CRefPtr<CStateSet>();
    return GetStateSetbyID(GStdStringTrans::StringToWString(instance->GetId()));
}

void CMaterialLibrary::SetEnvironmentMap(CTexture* texture) {
    if (m_pManager) m_pManager->SetEnvironmentMap(texture);
}

bool CMaterialLibrary::IsPBREnabled() {
    return m_pManager && m_pManager->GetShaderLevelOfDetail() == CAppearanceLibraryManager::LodStandard;
}

// Switching off selects LodFull, whatever level was set before switching on.
void CMaterialLibrary::SetPBREnabled(bool enabled) {
    if (!m_pManager || !m_userLibrary) return;
    m_pManager->SetShaderLevelOfDetail(enabled ? CAppearanceLibraryManager::LodStandard
                                               : CAppearanceLibraryManager::LodFull);
    // State sets hold the result of an earlier translation, so the mapped ones are written again
    // at the new level. Translating in place adds no entries, which keeps the loop over the map
    // valid.
    for (const auto& entry : m_stateSets) {
        const std::shared_ptr<CAppearanceInstance> instance = FindMaterial(entry.first);
        if (instance) m_pManager->Translate(*instance, entry.second.get());
    }
}

}  // namespace qel
