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
// The state set's environment-map index when it has none.
const int kNoEnvironmentMap = -1;
// Every texture state is made on this unit; the rendering core gives units their meaning.
const unsigned short kTextureUnit = 0;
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

    // Switches off each switch that is on and whose texture is there but has no file, so
    // that the uniforms see it off.
    void SwitchOffWithoutFile(const std::shared_ptr<CAppearanceInstance>& diffuse,
                              const std::shared_ptr<CAppearanceInstance>& normal) {
        if (m_useDiffuse && diffuse && diffuse->GetTextureFile().empty()) {
            m_diffuseOff = true;
            m_instance.SetUseDiffuseTexture(false);
        }
        if (m_useNormal && normal && normal->GetTextureFile().empty()) {
            m_normalOff = true;
            m_instance.SetUseNormalTexture(false);
        }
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

using TextureMap = std::map<std::string, CRefPtr<CTexture>>;

// The program of the type's parts into the state set; false when none could be made.
bool SetProgram(CStateSet& stateSet, CPartAssembling& assembler, CTranslateContext& context,
                CAppearanceType* type) {
    CShaderProgram* program = assembler.CreateProgram(context, type);
    if (!program) return false;
    stateSet.SetShaderProgram(program);
    return true;
}

// The textures of the parts that went into the program, by sampler name; none unless one of
// the texture switches is on.
TextureMap CollectPartTextures(CPartAssembling& assembler, CTranslateContext& context,
                               const CAppearanceInstance& instance) {
    TextureMap textures;
    const std::string language = ShaderLanguageName(assembler.GetShaderLanguage());
    for (const std::string& id : assembler.GetUsedParts()) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, language);
        if (part && (instance.GetPropertyValue<bool>(PROP_USE_BASE_TEXTURE) ||
                     instance.GetPropertyValue<bool>(PROP_ENABLE_NORMAL) ||
                     instance.GetPropertyValue<bool>(PROP_USE_ENVIRONMENT_MAP)))
            part->CollectTextures(context, textures);
    }
    return textures;
}

// The environment sampler becomes a cube map of the sky-box faces. The texture collected
// for it is a shared one (a placeholder, or a file texture cached by path), so the cube
// map is a texture of this translation's own: changing the shared one would turn every
// other material's placeholder or file texture into this cube map.
void UseOwnCubeTexture(TextureMap& textures, const CAppearanceInstance& instance,
                       const CAppearanceLibraryManager& manager) {
    if (!instance.FindProperty(PROP_USE_ENVIRONMENT_MAP)) return;
    const auto environment = textures.find("environmentMap");
    if (environment == textures.end() || !environment->second) return;
    const CRefPtr<CTexture> cube(new CTexture(environment->second->GetName(), CTexture::TEXTURE_CUBE_MAP));
    cube->SetImageSource(manager.GetEnvironmentImageList());
    environment->second = cube;
}

// One texture state per texture in name order, so the first texture state is the one of
// the name that sorts first.
void CreateTextureStates(CStateSet& stateSet, const TextureMap& textures) {
    for (const auto& entry : textures) stateSet.CreateTextureState(entry.second.get(), kTextureUnit);
}

// The placement of the diffuse texture as the transform of the first texture state, unless
// it changes nothing or there is no texture state.
void SetTextureMatrix(CStateSet& stateSet, const CAppearanceInstance& diffuse) {
    const CMatrix4<float> matrix = TextureMatrix(diffuse.GetPropertyValue<float>("rotation"),
                                                 diffuse.GetPropertyValue<CVec2<float>>("scale"),
                                                 diffuse.GetPropertyValue<CVec2<float>>("offset"));
    if (!IsIdentity(matrix) && !stateSet.GetTextureStates().empty())
        stateSet.GetTextureStates().front()->SetUseTransform(&matrix);
}

// The uniforms that the template of the instance's category binds to its properties, the
// vertex stage's first; none without a template.
void AddTemplateUniforms(CStateSet& stateSet, const CAppearanceLibraryManager& manager,
                         const CAppearanceInstance& instance) {
    const std::shared_ptr<CAppearanceTemplate> appearanceTemplate = manager.FindTemplate(instance.GetCategory());
    if (!appearanceTemplate) return;
    CUniformBindings(appearanceTemplate->GetUniformBindingsVS()).VisitUniforms(&instance, [&stateSet](CShaderUniform* uniform) {
        stateSet.AddUniform(CShader::VERTEX_SHADER, uniform);
    });
    CUniformBindings(appearanceTemplate->GetUniformBindingsFS()).VisitUniforms(&instance, [&stateSet](CShaderUniform* uniform) {
        stateSet.AddUniform(CShader::FRAGMENT_SHADER, uniform);
    });
}

// The fragment stage's "enableShadow", always false.
void AddShadowUniform(CStateSet& stateSet) {
    const CRefPtr<CShaderUniform> shadow(new CShaderUniform("enableShadow", false));
    stateSet.AddUniform(CShader::FRAGMENT_SHADER, shadow.get());
}

}  // namespace

CAppearanceTranslator::CAppearanceTranslator(CAppearanceLibraryManager& manager, CStateSet* stateSet)
    : m_pStateSet(stateSet), m_pManager(&manager) {}

CAppearanceTranslator::~CAppearanceTranslator() = default;

bool CAppearanceTranslator::ToPhongAppearance(const CAppearanceInstance& instance) {
    if (!m_pStateSet) return false;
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
    // Without a state set nothing is translated, and the instance is left as it is.
    if (!m_pStateSet) return false;
    CTranslateContext context;
    context.m_pManager = m_pManager;
    context.m_pInstance = &instance;
    context.m_pTranslator = this;

    m_pStateSet->RemoveAllTextureStates();
    m_pStateSet->RemoveAllUniforms();
    m_pStateSet->SetEnvironmentMapIdx(kNoEnvironmentMap);
    ToPhongAppearance(instance);

    const std::shared_ptr<CAppearanceType> type = CAppearanceTypeManager::Instance().FindType(instance.GetCategory());
    return TranslateToStateSet(context, type.get());
}

bool CAppearanceTranslator::TranslateToStateSet(CTranslateContext& context, CAppearanceType* type) {
    if (!type) return false;
    // The translation is a writer of the appearance it is handed as a constant.
    CAppearanceInstance& instance = const_cast<CAppearanceInstance&>(*context.m_pInstance);

    const std::unique_ptr<CPartAssembling> assembler(CPartAssembling::CreatePartAssembling(FromRenderSystem));
    if (!SetProgram(*m_pStateSet, *assembler, context, type)) return false;
    TextureMap textures = CollectPartTextures(*assembler, context, instance);
    UseOwnCubeTexture(textures, instance, *m_pManager);
    CreateTextureStates(*m_pStateSet, textures);

    const bool useDiffuse = instance.GetUseDiffuseTexture();
    const bool useNormal = instance.GetUseNormalTexture();
    const std::shared_ptr<CAppearanceInstance> diffuse = instance.GetDiffuseTexture();
    const std::shared_ptr<CAppearanceInstance> normal = instance.GetNormalTexture();
    {
        // Between switching off and Restore, an error puts back what was switched off.
        CTextureSwitches switches(instance, useDiffuse, useNormal);
        switches.SwitchOffWithoutFile(diffuse, normal);
        m_pStateSet->EnableNormal(useNormal);
        if (useDiffuse && diffuse) SetTextureMatrix(*m_pStateSet, *diffuse);
        // The alpha of "diffuse_color" follows "transparent" before the uniforms read it.
        instance.SetTransparent(instance.GetTransparent());
        AddTemplateUniforms(*m_pStateSet, *context.m_pManager, instance);
        switches.Restore();
    }

    AddShadowUniform(*m_pStateSet);
    return true;
}

}  // namespace qel
