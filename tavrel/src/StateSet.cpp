/*
 * Gathers the drawing state for a renderer: material colours, blend and depth switches, texture
 * states and separate uniform lists for the vertex and fragment stages. Texture states and
 * uniforms are held in smart-pointer lists, and the lookups hand out borrowed raw pointers. A bad
 * index, stage or name gives null, false or an empty list, not an error.
 */
#include "tavrel/StateSet.h"

namespace qel {

CStateSet::CStateSet()
    : m_ambient(51, 51, 51, 255),
      m_diffuse(204, 204, 204, 255),
      m_specular(0, 0, 0, 255),
      m_shininess(0.0f),
      m_sceneBlend(SCENE_BLEND_REPLACE),
      m_depthTest(true),
      m_depthWrite(true),
      m_normal(false),
      m_environmentMapIdx(-1) {}

CStateSet::~CStateSet() = default;

CTextureState* CStateSet::CreateTextureState(CTexture* texture, unsigned short unit) {
    m_textureStates.emplace_back(new CTextureState(texture, unit));
    return m_textureStates.back().get();
}

CTextureState* CStateSet::GetTextureState(unsigned short index) const {
    return index < m_textureStates.size() ? m_textureStates[index].get() : nullptr;
}

bool CStateSet::AddUniform(CShader::EnShaderType stage, CShaderUniform* uniform) {
    if (!uniform || (stage != CShader::VERTEX_SHADER && stage != CShader::FRAGMENT_SHADER)) return false;
    m_uniforms[stage].emplace_back(uniform);
    return true;
}

const CStateSet::UniformList& CStateSet::GetUniforms(CShader::EnShaderType stage) const {
    // One shared empty list lets the function return a reference for an unsupported stage without
    // indexing m_uniforms out of range.
    static const UniformList none;
    if (stage != CShader::VERTEX_SHADER && stage != CShader::FRAGMENT_SHADER) return none;
    return m_uniforms[stage];
}

CShaderUniform* CStateSet::FindUniform(CShader::EnShaderType stage, const std::string& name) const {
    const UniformList& uniforms = GetUniforms(stage);
    // Searching from the back makes the newest duplicate win: after adding "a" twice, the second
    // one is returned.
    for (auto it = uniforms.rbegin(); it != uniforms.rend(); ++it)
        if ((*it)->GetName() == name) return it->get();
    return nullptr;
}

void CStateSet::RemoveAllUniforms() {
    m_uniforms[CShader::VERTEX_SHADER].clear();
    m_uniforms[CShader::FRAGMENT_SHADER].clear();
}

}  // namespace qel
