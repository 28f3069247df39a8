// Writes one appearance into one render state set of the rendering core: the fixed-function
// Phong state, or a shader program with its textures, texture matrix and uniforms.
#pragma once

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceType;
class CStateSet;
class CTranslateContext;

class VERNITH_API CAppearanceTranslator {
public:
    // Neither the manager nor the state set is owned; both must outlive the translator.
    CAppearanceTranslator(CAppearanceLibraryManager& manager, CStateSet* stateSet);
    CAppearanceTranslator(const CAppearanceTranslator& other) = default;
    virtual ~CAppearanceTranslator();

    // The Phong material terms, blending and depth state; always true.
    virtual bool ToPhongAppearance(const CAppearanceInstance& instance);
    // The shader state; true when a shader program was made.
    virtual bool ToShaderAppearance(const CAppearanceInstance& instance);

    CStateSet* GetStateSet() const { return m_pStateSet; }
    CAppearanceLibraryManager* GetManager() const { return m_pManager; }

protected:
    bool TranslateToStateSet(CTranslateContext& context, CAppearanceType* type);

private:
    CStateSet* m_pStateSet;
    CAppearanceLibraryManager* m_pManager;
};

}  // namespace qel
