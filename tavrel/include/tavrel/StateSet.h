// The render state one material becomes: Phong colours, blending and depth state,
// textures, a shader program and its uniforms.
#pragma once

#include <string>
#include <vector>

#include "kernou/Color.h"
#include "kernou/Referenced.h"
#include "tavrel/Shader.h"
#include "tavrel/ShaderProgram.h"
#include "tavrel/ShaderUniform.h"
#include "tavrel/TavrelExport.h"
#include "tavrel/Texture.h"
#include "tavrel/TextureState.h"

namespace qel {

// How a drawn fragment combines with what is already there.
enum EnSceneBlendType {
    SCENE_BLEND_TRANSPARENT_ALPHA = 0,  // source alpha, one minus source alpha
    SCENE_BLEND_ADD = 1,
    SCENE_BLEND_MODULATE = 2,
    SCENE_BLEND_REPLACE = 3             // no blending, the default
};

class TAVREL_API CStateSet : public CReferenced {
public:
    using TextureStateList = std::vector<CRefPtr<CTextureState>>;
    using UniformList = std::vector<CRefPtr<CShaderUniform>>;

    // Ambient (51, 51, 51, 255), diffuse (204, 204, 204, 255), specular (0, 0, 0, 255),
    // shininess 0, no blending, depth test and depth write on, normal mapping off, no
    // environment map (-1), no program, no textures, no uniforms.
    CStateSet();

    void SetAmbient(const CColor& color) { m_ambient = color; }
    void SetDiffuse(const CColor& color) { m_diffuse = color; }
    void SetSpecular(const CColor& color) { m_specular = color; }
    const CColor& GetAmbient() const { return m_ambient; }
    const CColor& GetDiffuse() const { return m_diffuse; }
    const CColor& GetSpecular() const { return m_specular; }
    void SetShininess(float shininess) { m_shininess = shininess; }
    float GetShininess() const { return m_shininess; }

    void SetSceneBlending(EnSceneBlendType blend) { m_sceneBlend = blend; }
    EnSceneBlendType GetSceneBlending() const { return m_sceneBlend; }
    void SetDepthTestEnabled(bool enabled) { m_depthTest = enabled; }
    bool IsDepthTestEnabled() const { return m_depthTest; }
    void SetDepthWriteEnabled(bool enabled) { m_depthWrite = enabled; }
    bool IsDepthWriteEnabled() const { return m_depthWrite; }
    // Whether the normal texture perturbs the surface normal.
    void EnableNormal(bool enabled) { m_normal = enabled; }
    bool IsNormalEnabled() const { return m_normal; }

    // Index of the texture state holding the environment map; -1 for none.
    void SetEnvironmentMapIdx(int index) { m_environmentMapIdx = index; }
    int GetEnvironmentMapIdx() const { return m_environmentMapIdx; }

    // The program, held with a reference of the state set's own; null for none.
    void SetShaderProgram(CShaderProgram* program) { m_program = program; }
    CShaderProgram* GetShaderProgram() const { return m_program.get(); }

    // Appends a texture state for the texture (which it keeps; may be null) on the unit
    // and returns it; the state set holds the state.
    CTextureState* CreateTextureState(CTexture* texture, unsigned short unit);
    // The texture states in creation order.
    const TextureStateList& GetTextureStates() const { return m_textureStates; }
    // The texture state at that position of the creation order, or null.
    CTextureState* GetTextureState(unsigned short index) const;
    void RemoveAllTextureStates() { m_textureStates.clear(); }

    // Appends a uniform to the stage (0 vertex, 1 fragment) with a reference of the state
    // set's own; false for a null uniform or another stage value.
    bool AddUniform(CShader::EnShaderType stage, CShaderUniform* uniform);
    // The stage's uniforms in the order they were added; empty for another stage value.
    const UniformList& GetUniforms(CShader::EnShaderType stage) const;
    // The stage's last added uniform of the name, or null.
    CShaderUniform* FindUniform(CShader::EnShaderType stage, const std::string& name) const;
    // Drops the uniforms of both stages.
    void RemoveAllUniforms();

protected:
    ~CStateSet() override;

private:
    CColor m_ambient;
    CColor m_diffuse;
    CColor m_specular;
    float m_shininess;
    EnSceneBlendType m_sceneBlend;
    bool m_depthTest;
    bool m_depthWrite;
    bool m_normal;
    int m_environmentMapIdx;
    CRefPtr<CShaderProgram> m_program;
    TextureStateList m_textureStates;
    UniformList m_uniforms[2];
};

}  // namespace qel
