#include "CAppearanceTranslator.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <kernou/Matrix.h>
#include <kernou/Referenced.h>
#include <kernou/Vec.h>
#include <tavrel/Shader.h>
#include <tavrel/ShaderUniform.h>
#include <tavrel/StateSet.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CAppearanceType.h"
#include "CAppearanceTypeManager.h"
#include "CPartAssembling.h"
#include "CPhongMaterialBindings.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "CTranslateContext.h"
#include "CUniformBindings.h"
#include "EnShaderLanguage.h"
#include "MaterialKeys.h"
#include "model/TexturePlacement.h"

namespace qel {

namespace {

const float kOpaqueFrom = 0.99f;
const double kPi = 3.14159265358979323846;

// The texture-coordinate transform of a texture's placement: rotation in degrees, scale and
// offset, in the rendering core's memory order.
CMatrix4<float> TextureMatrix(float rotation, const CVec2<float>& scale, const CVec2<float>& offset) {
    const float theta = static_cast<float>(static_cast<double>(rotation / 180.0f) * kPi);
    const float c = static_cast<float>(std::cos(-static_cast<double>(theta)));
    const float s = static_cast<float>(std::sin(-static_cast<double>(theta)));
    const float fx = InverseScale(scale.x);
    const float fy = InverseScale(scale.y);

    CMatrix4<float> matrix;
    float* e = matrix.Data();
    e[0] = c * fx;
    e[1] = -(s * fx);
    e[2] = 0.0f;
    e[3] = 0.0f;
    e[4] = s * fy;
    e[5] = c * fy;
    e[6] = 0.0f;
    e[7] = 0.0f;
    e[8] = 0.0f;
    e[9] = 0.0f;
    e[10] = 1.0f;
    e[11] = 0.0f;
    e[12] = -offset.x;
    e[13] = -offset.y;
    e[14] = 0.0f;
    e[15] = 1.0f;
    return matrix;
}

// Close enough to the identity that setting it would change nothing visible.
bool IsIdentity(const CMatrix4<float>& matrix) {
    const float* e = matrix.Data();
    const double tolerance = std::ldexp(1.0, -22);
    if (std::fabs(static_cast<double>(e[0]) - 1.0) > tolerance) return false;
    if (std::fabs(static_cast<double>(e[5]) - 1.0) > tolerance) return false;
    float offDiagonal = 0.0f;
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14}) offDiagonal += e[i] * e[i];
    return offDiagonal <= std::ldexp(1.0f, -44);
}

// Switches "useBaseTexture" and "enableNormal" off for the uniforms of a texture without a
// file, and puts back what it switched off should the translation leave early by an error.
class CTextureSwitches {
public:
    CTextureSwitches(CAppearanceInstance& instance, bool useDiffuse, bool useNormal)
        : m_instance(instance), m_useDiffuse(useDiffuse), m_useNormal(useNormal) {}
    ~CTextureSwitches() {
        if (m_restored) return;
        try {
            if (m_diffuseOff) m_instance.SetUseDiffuseTexture(m_useDiffuse);
            if (m_normalOff) m_instance.SetUseNormalTexture(m_useNormal);
        } catch (...) {
            // Already leaving by an error; that one is the one the caller sees.
        }
    }
    CTextureSwitches(const CTextureSwitches&) = delete;
    CTextureSwitches& operator=(const CTextureSwitches&) = delete;

    void SwitchOffDiffuse() {
        m_diffuseOff = true;
        m_instance.SetUseDiffuseTexture(false);
    }
    void SwitchOffNormal() {
        m_normalOff = true;
        m_instance.SetUseNormalTexture(false);
    }
    // Writes both switches back as they were read, "enableNormal" also where it was absent.
    void Restore() {
        m_instance.SetUseDiffuseTexture(m_useDiffuse);
        m_instance.SetUseNormalTexture(m_useNormal);
        m_restored = true;
    }

private:
    CAppearanceInstance& m_instance;
    const bool m_useDiffuse;
    const bool m_useNormal;
    bool m_diffuseOff = false;
    bool m_normalOff = false;
    bool m_restored = false;
};

}  // namespace

CAppearanceTranslator::CAppearanceTranslator(CAppearanceLibraryManager& manager, CStateSet* stateSet)
    : m_pStateSet(stateSet), m_pManager(&manager) {}

CAppearanceTranslator::~CAppearanceTranslator() = default;

bool CAppearanceTranslator::ToPhongAppearance(const CAppearanceInstance& instance) {
    const CPhongMaterialBindings phong(std::shared_ptr<CPropertySet>(), &instance);
    m_pStateSet->SetAmbient(phong.GetAmbientColor());
    m_pStateSet->SetSpecular(phong.GetSpecularColor());
    m_pStateSet->SetShininess(phong.GetShininess());

    if (instance.FindProperty(PROP_TRANSPARENT)) {
        const CVec4<float> diffuse = instance.GetPropertyValue<CVec4<float>>(PROP_DIFFUSE_COLOR);
        const float transparent = instance.GetPropertyValue<float>(PROP_TRANSPARENT);
        // The alpha is the transparency, never the colour's own fourth component.
        m_pStateSet->SetDiffuse(
            CPhongMaterialBindings::MakeColor(CVec4<float>(diffuse.x, diffuse.y, diffuse.z, transparent)));
        if (transparent < kOpaqueFrom) {
            m_pStateSet->SetSceneBlending(SCENE_BLEND_TRANSPARENT_ALPHA);
            m_pStateSet->SetDepthTestEnabled(true);
            m_pStateSet->SetDepthWriteEnabled(false);
        } else {
            m_pStateSet->SetDepthTestEnabled(true);
            m_pStateSet->SetDepthWriteEnabled(true);
        }
    }
    return true;
}

bool CAppearanceTranslator::ToShaderAppearance(const CAppearanceInstance& instance) {
    CTranslateContext context;
    context.m_pManager = m_pManager;
    context.m_pInstance = &instance;
    context.m_pTranslator = this;

    m_pStateSet->RemoveAllTextureStates();
    m_pStateSet->RemoveAllUniforms();
    m_pStateSet->SetEnvironmentMapIdx(-1);
    ToPhongAppearance(instance);

    const std::shared_ptr<CAppearanceType> type = CAppearanceTypeManager::Instance().FindType(instance.GetCategory());
    return TranslateToStateSet(context, type.get());
}

bool CAppearanceTranslator::TranslateToStateSet(CTranslateContext& context, CAppearanceType* type) {
    if (!type) return false;
    // The translation is a writer of the appearance it is handed as a constant.
    CAppearanceInstance& instance = const_cast<CAppearanceInstance&>(*context.m_pInstance);

    const std::unique_ptr<CPartAssembling> assembler(CPartAssembling::CreatePartAssembling(FromRenderSystem));
    CShaderProgram* program = assembler->CreateProgram(context, type);
    if (!program) return false;
    m_pStateSet->SetShaderProgram(program);

    // The textures of the parts that went into the program, by sampler name.
    std::map<std::string, CRefPtr<CTexture>> textures;
    const std::string language = ShaderLanguageName(assembler->GetShaderLanguage());
    for (const std::string& id : assembler->GetUsedParts()) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, language);
        if (part && (instance.GetPropertyValue<bool>(PROP_USE_BASE_TEXTURE) ||
                     instance.GetPropertyValue<bool>(PROP_ENABLE_NORMAL) ||
                     instance.GetPropertyValue<bool>(PROP_USE_ENVIRONMENT_MAP)))
            part->CollectTextures(context, textures);
    }

    // The environment sampler becomes a cube map of the sky-box faces. The texture collected
    // for it is a shared one (a placeholder, or a file texture cached by path), so the cube
    // map is a texture of this translation's own: changing the shared one would turn every
    // other material's placeholder or file texture into this cube map.
    if (instance.FindProperty(PROP_USE_ENVIRONMENT_MAP)) {
        const auto environment = textures.find("environmentMap");
        if (environment != textures.end() && environment->second) {
            const CRefPtr<CTexture> cube(new CTexture(environment->second->GetName(), CTexture::TEXTURE_CUBE_MAP));
            cube->SetImageSource(m_pManager->GetEnvironmentImageList());
            environment->second = cube;
        }
    }

    // In name order, so the first texture state is the one of the name that sorts first.
    for (const auto& entry : textures) m_pStateSet->CreateTextureState(entry.second.get(), 0);

    const bool useDiffuse = instance.GetUseDiffuseTexture();
    const bool useNormal = instance.GetUseNormalTexture();
    const std::shared_ptr<CAppearanceInstance> diffuse = instance.GetDiffuseTexture();
    const std::shared_ptr<CAppearanceInstance> normal = instance.GetNormalTexture();

    // The uniforms below see a switch off whose texture has no file.
    CTextureSwitches switches(instance, useDiffuse, useNormal);
    if (useDiffuse && diffuse && diffuse->GetTextureFile().empty()) switches.SwitchOffDiffuse();
    if (useNormal && normal && normal->GetTextureFile().empty()) switches.SwitchOffNormal();

    m_pStateSet->EnableNormal(useNormal);

    if (useDiffuse && diffuse) {
        const CMatrix4<float> matrix = TextureMatrix(diffuse->GetPropertyValue<float>("rotation"),
                                                     diffuse->GetPropertyValue<CVec2<float>>("scale"),
                                                     diffuse->GetPropertyValue<CVec2<float>>("offset"));
        if (!IsIdentity(matrix) && !m_pStateSet->GetTextureStates().empty())
            m_pStateSet->GetTextureStates().front()->SetUseTransform(&matrix);
    }

    // The alpha of "diffuse_color" follows "transparent" before the uniforms read it.
    instance.SetTransparent(instance.GetTransparent());

    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate =
        context.m_pManager->FindTemplate(instance.GetCategory());
    if (appearanceTemplate) {
        CUniformBindings(appearanceTemplate->GetUniformBindingsVS()).VisitUniforms(&instance, [this](CShaderUniform* uniform) {
            m_pStateSet->AddUniform(CShader::VERTEX_SHADER, uniform);
        });
        CUniformBindings(appearanceTemplate->GetUniformBindingsFS()).VisitUniforms(&instance, [this](CShaderUniform* uniform) {
            m_pStateSet->AddUniform(CShader::FRAGMENT_SHADER, uniform);
        });
    }

    switches.Restore();

    const CRefPtr<CShaderUniform> shadow(new CShaderUniform("enableShadow", false));
    m_pStateSet->AddUniform(CShader::FRAGMENT_SHADER, shadow.get());
    return true;
}

}  // namespace qel
