// One way of drawing appearances: the shader parts of each level of detail and the
// properties that give a preview. Types are registered by name in CAppearanceTypeManager.
#pragma once

#include <string>
#include <vector>

#include "CAppearanceLibraryManager.h"
#include "VernithExport.h"

namespace qel {

class CPreviewContext;
class CTranslateContext;

class VERNITH_API CAppearanceType {
public:
    using PartList = std::vector<std::string>;

    explicit CAppearanceType(const std::string& name);
    CAppearanceType(const CAppearanceType& other);
    CAppearanceType& operator=(const CAppearanceType& other);
    virtual ~CAppearanceType();

    // Hands the first preview id that gives a texture file or a colour to the previewer;
    // false when none does.
    virtual bool Preview(CPreviewContext& context);
    // The shader path of the context's translator.
    virtual bool Translate(CTranslateContext& context);

    const std::string& GetName() const { return m_name; }
    const PartList& GetProgramParts() const { return m_programParts; }
    const PartList& GetProgramPartsFast() const { return m_programPartsFast; }
    const PartList& GetProgramPartsStandard() const { return m_programPartsStandard; }
    // The fast or standard list for levels 2 and 3 when not empty, else the full list.
    const PartList& GetProgramParts(CAppearanceLibraryManager::EnShaderLevelOfDetail lod) const;
    // True when the list chosen for the level holds two parts or more.
    bool NeedAssembling(CAppearanceLibraryManager::EnShaderLevelOfDetail lod) const;

    void SetProgramParts(const PartList& parts) { m_programParts = parts; }
    void SetProgramPartsFast(const PartList& parts) { m_programPartsFast = parts; }
    void SetProgramPartsStandard(const PartList& parts) { m_programPartsStandard = parts; }
    void SetPreviewIds(const PartList& ids) { m_previewIds = ids; }
    void AddPreviewPropertyId(const std::string& id) { m_previewIds.push_back(id); }
    const PartList& GetPreviewIds() const { return m_previewIds; }

private:
    std::string m_name;
    PartList m_programParts;
    PartList m_programPartsFast;
    PartList m_programPartsStandard;
    PartList m_previewIds;
};

}  // namespace qel
