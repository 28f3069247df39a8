/*
 * Keeps the part lists of one appearance type and picks the list that applies at a level of
 * detail, which also decides whether parts have to be assembled. Previewing walks the type's
 * preview ids over the instance in the context, while translating hands that instance to the
 * context's translator. Both need a context whose pointers the caller has already filled.
 */
#include "CAppearanceType.h"

#include "CAppearanceInstance.h"
#include "CAppearancePreviewer.h"
#include "CAppearanceTranslator.h"
#include "CPreviewContext.h"
#include "CTranslateContext.h"

namespace qel {

CAppearanceType::CAppearanceType(const std::string& name) : m_name(name) {}

CAppearanceType::CAppearanceType(const CAppearanceType& other) = default;

CAppearanceType& CAppearanceType::operator=(const CAppearanceType& other) {
    if (this != &other) m_name = other.m_name;
    m_programParts = other.m_programParts;
    m_programPartsFast = other.m_programPartsFast;
    m_programPartsStandard = other.m_programPartsStandard;
    m_previewIds = other.m_previewIds;
    return *this;
}

CAppearanceType::~CAppearanceType() = default;

// A level whose own list is empty falls back to the general one, so LodFast without fast parts
// gives m_programParts. The reference points into this object and lasts no longer than it.
const CAppearanceType::PartList& CAppearanceType::GetProgramParts(
    CAppearanceLibraryManager::EnShaderLevelOfDetail lod) const {
    if (lod == CAppearanceLibraryManager::LodFast && !m_programPartsFast.empty()) return m_programPartsFast;
    if (lod == CAppearanceLibraryManager::LodStandard && !m_programPartsStandard.empty()) return m_programPartsStandard;
    return m_programParts;
}

// An empty list gives false just like a single part, so callers must still check for emptiness.
bool CAppearanceType::NeedAssembling(CAppearanceLibraryManager::EnShaderLevelOfDetail lod) const {
    return GetProgramParts(lod).size() > 1;
}

bool CAppearanceType::Preview(CPreviewContext& context) {
    using TexturePtr = std::shared_ptr<CAppearanceInstance>;
    if (m_previewIds.empty()) return false;
    // The order of the ids is their priority, and the first usable value ends the search.
    for (const std::string& id : m_previewIds) {
        const std::shared_ptr<CPropertyValue> value = context.m_pInstance->FindProperty(id);
        if (!value) continue;
        if (value->GetType() == typeid(TexturePtr)) {
            const TexturePtr texture = value->GetValue<TexturePtr>();
            const std::string file = texture ? texture->GetPropertyValue<std::string>("texture_file") : std::string();
            // A texture without a file does not end the search, so a colour under a later id can
            // still be shown.
            if (file.empty()) continue;
            context.m_pPreviewer->SetPreviewTexture(context.m_pManager->ResolvePath(file));
            return true;
        }
        if (value->GetType() == typeid(CVec4<float>)) {
            context.m_pPreviewer->SetPreviewColor(value->GetValue<CVec4<float>>());
            return true;
        }
    }
    return false;
}

bool CAppearanceType::Translate(CTranslateContext& context) {
    return context.m_pTranslator->ToShaderAppearance(*context.m_pInstance);
}

}  // namespace qel
