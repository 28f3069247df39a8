/*
 * Holds a shader's source text and the auto-link uniforms declared for it.
 */
#include "tavrel/Shader.h"

namespace qel {

CShader::CShader(const std::wstring& name, EnShaderType type, int language)
    : m_name(name), m_type(type), m_language(language), m_loadCount(0) {}

CShader::~CShader() = default;

// Stores the text without compiling or checking it, so even an empty source succeeds and raises
// the load count.
bool CShader::LoadShaderFromStr(const std::string& source) {
    m_source = source;
    ++m_loadCount;
    return true;
}

CShaderUniform* CShader::AddAutoLinkUniform(const std::string& name, CShaderUniform::EnAutoLinkSourceType source,
                                            int index) {
    // Names already present are not refused; FindAutoLinkUniform then returns the earliest. The
    // list owns the returned uniform.
    if (name.empty() || CShaderUniform::GetAutoLinkSourceTypeName(source).empty()) return nullptr;
    m_autoLinkUniforms.emplace_back(new CShaderUniform(name, source, index));
    return m_autoLinkUniforms.back().get();
}

CShaderUniform* CShader::FindAutoLinkUniform(const std::string& name) const {
    for (const CRefPtr<CShaderUniform>& uniform : m_autoLinkUniforms)
        if (uniform->GetName() == name) return uniform.get();
    return nullptr;
}

}  // namespace qel
