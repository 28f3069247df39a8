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
    // Copies both pointers.
    CAppearanceTranslator(const CAppearanceTranslator& other) = default;
    virtual ~CAppearanceTranslator();

    // Ambient, specular and shininess; with a "transparent" property also the diffuse colour
    // (its alpha from "transparent"), the blending and the depth state: below 0.99 the state
    // set blends and stops writing depth, otherwise it writes depth; the depth test is on in
    // both cases. True, but false (and nothing done) for a translator over no state set.
    virtual bool ToPhongAppearance(const CAppearanceInstance& instance);

    // Clears the state set's texture states and uniforms, sets its environment-map index to
    // -1, runs ToPhongAppearance and builds the shader state of the instance's type. True
    // when a shader program was made; false when no type bears the category or no program
    // could be made (the state set keeps its earlier program then), and for a translator over
    // no state set, which touches nothing. Although the instance
    // comes as a constant, the translation writes to it: it writes the transparency into
    // "diffuse_color" and, where "enableNormal" is absent, creates it as false. A payload of
    // the wrong type raises boost::bad_any_cast; "useBaseTexture" and "enableNormal" are
    // back to their values in that case too.
    virtual bool ToShaderAppearance(const CAppearanceInstance& instance);

    CStateSet* GetStateSet() const { return m_pStateSet; }
    CAppearanceLibraryManager* GetManager() const { return m_pManager; }

protected:
    // The shader state after the Phong state: program, textures, texture matrix of the
    // diffuse texture's placement, template-bound uniforms and "enableShadow". False for no
    // type or no program.
    bool TranslateToStateSet(CTranslateContext& context, CAppearanceType* type);

private:
    CStateSet* m_pStateSet;
    CAppearanceLibraryManager* m_pManager;
};

}  // namespace qel
