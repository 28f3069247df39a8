// One stage (vertex or fragment) of a shader program part: its declarations, its source text
// as the source parsers produced it, and the function files it names.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "VernithExport.h"

namespace qel {

class VERNITH_API CShaderPart {
public:
    using DeclarationMap = std::map<std::string, std::string>;

    // Empty maps, empty source, no function files.
    CShaderPart();
    CShaderPart(const CShaderPart& other);
    CShaderPart& operator=(const CShaderPart& other);
    ~CShaderPart();

    // Attribute name to type name (vertex stage).
    const DeclarationMap& GetAttributes() const { return m_attributes; }
    DeclarationMap& GetAttributes() { return m_attributes; }
    // Uniform name to type name.
    const DeclarationMap& GetUniforms() const { return m_uniforms; }
    DeclarationMap& GetUniforms() { return m_uniforms; }
    // Varying name to type name.
    const DeclarationMap& GetVaryings() const { return m_varyings; }
    DeclarationMap& GetVaryings() { return m_varyings; }
    // Uniform name to the name of a rendering-core auto-link source type.
    const DeclarationMap& GetAutoLinkUniforms() const { return m_autoLinkUniforms; }
    DeclarationMap& GetAutoLinkUniforms() { return m_autoLinkUniforms; }

    // Comment lines dropped, includes expanded, every kept line ended by a line feed.
    const std::string& GetSource() const { return m_source; }
    std::string& GetSource() { return m_source; }

    // Names of the function files of this stage, in order.
    const std::vector<std::string>& GetFunctions() const { return m_functions; }
    std::vector<std::string>& GetFunctions() { return m_functions; }

    // True when a uniform of exactly this name is declared.
    bool FindUniform(const std::string& name) const;

private:
    DeclarationMap m_attributes;
    DeclarationMap m_uniforms;
    DeclarationMap m_varyings;
    DeclarationMap m_autoLinkUniforms;
    std::string m_source;
    std::vector<std::string> m_functions;
};

}  // namespace qel
