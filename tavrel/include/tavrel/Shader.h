// One shader stage of the rendering core: its source text and the auto-link uniforms
// the renderer feeds it.
#pragma once

#include <string>
#include <vector>

#include "kernou/Referenced.h"
#include "tavrel/ShaderUniform.h"
#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CShader : public CReferenced {
public:
    enum EnShaderType { VERTEX_SHADER = 0, FRAGMENT_SHADER = 1 };

    using UniformList = std::vector<CRefPtr<CShaderUniform>>;

    // language is the shading-language value of the material library (1 GLSL, 2 HLSL),
    // kept as given.
    CShader(const std::wstring& name, EnShaderType type, int language);

    const std::wstring& GetName() const { return m_name; }
    EnShaderType GetType() const { return m_type; }
    int GetLanguage() const { return m_language; }

    // Replaces the source text; always true. Each call is counted.
    bool LoadShaderFromStr(const std::string& source);
    const std::string& GetSource() const { return m_source; }
    // How many times a source was loaded.
    int GetLoadCount() const { return m_loadCount; }

    // Adds an auto-link uniform of the source type and index and returns it; the shader
    // keeps it. Null, and nothing added, for AUTO_LINK_NONE or an empty name.
    CShaderUniform* AddAutoLinkUniform(const std::string& name,
                                       CShaderUniform::EnAutoLinkSourceType source, int index);
    // The auto-link uniforms in the order they were added.
    const UniformList& GetAutoLinkUniforms() const { return m_autoLinkUniforms; }
    // The first auto-link uniform of the name, or null.
    CShaderUniform* FindAutoLinkUniform(const std::string& name) const;
    void RemoveAllAutoLinkUniforms() { m_autoLinkUniforms.clear(); }

protected:
    ~CShader() override;

private:
    std::wstring m_name;
    EnShaderType m_type;
    int m_language;
    std::string m_source;
    int m_loadCount;
    UniformList m_autoLinkUniforms;
};

}  // namespace qel
