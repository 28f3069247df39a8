#include "CHLSLPartAssembling.h"

#include "shading/SourceGenerator.h"

namespace qel {

namespace {

using DeclarationMap = CShaderPart::DeclarationMap;

// HLSL declares a uniform as a global variable, "type name;", the form the HLSL source parser
// records. Stage inputs and outputs travel in structures with semantics, which the function
// files or the snippets declare, so attributes and varyings give no lines.
void AppendHlslDeclarations(const DeclarationMap&, const DeclarationMap& uniforms, const DeclarationMap&,
                            std::string& text) {
    for (const auto& declaration : uniforms) {
        text += declaration.second;
        text += ' ';
        text += declaration.first;
        text += ";\n";
    }
}

}  // namespace

CHLSLPartAssembling::CHLSLPartAssembling() {
    m_shaderLanguage = HLSL;
}

CHLSLPartAssembling::CHLSLPartAssembling(const CHLSLPartAssembling& other) = default;

CHLSLPartAssembling& CHLSLPartAssembling::operator=(const CHLSLPartAssembling& other) = default;

CHLSLPartAssembling::~CHLSLPartAssembling() = default;

bool CHLSLPartAssembling::GenerateShaderSource(const std::string& libraryPath) {
    GenerateStageSources(m_usedParts, ShaderLanguageName(m_shaderLanguage), libraryPath, AppendHlslDeclarations,
                         m_vertexSource, m_fragmentSource);
    return true;
}

}  // namespace qel
