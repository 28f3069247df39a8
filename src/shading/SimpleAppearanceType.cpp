// The built-in type "Simple": the fixed-function Phong state alone, previewed by its
// diffuse colour. It registers itself while the library loads.
#include <memory>

#include "CAppearanceInstance.h"
#include "CAppearancePreviewer.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceType.h"
#include "CAppearanceTypeManager.h"
#include "CPreviewContext.h"
#include "CTranslateContext.h"
#include "MaterialKeys.h"

namespace qel {

namespace {

class CSimpleAppearanceType : public CAppearanceType {
public:
    explicit CSimpleAppearanceType(const std::string& name) : CAppearanceType(name) {}

    bool Preview(CPreviewContext& context) override {
        context.m_pPreviewer->SetPreviewColor(context.m_pInstance->GetPropertyValue<CVec4<float>>("diffuse_color"));
        return true;
    }

    bool Translate(CTranslateContext& context) override {
        return context.m_pTranslator->ToPhongAppearance(*context.m_pInstance);
    }
};

// Registers "Simple" during static initialisation; the registry is made on first use, so
// the order of static initialisers does not matter.
struct CSimpleAppearanceTypeRegistrar {
    CSimpleAppearanceTypeRegistrar() {
        CAppearanceTypeManager::Instance().RegisterType(std::make_shared<CSimpleAppearanceType>(CATEGORY_SIMPLE));
    }
};

const CSimpleAppearanceTypeRegistrar g_simpleRegistrar;

}  // namespace

}  // namespace qel
