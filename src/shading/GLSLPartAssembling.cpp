/*
 * Supplies the GLSL side of part assembling: the shared stage generator builds both sources from
 * the used parts and calls back here for the declaration lines. The function files are read from
 * the library's "shader" folder and joined in the order of their names.
 */
#include "CGLSLPartAssembling.h"

#include "model/FileText.h"
#include "platform/Paths.h"
#include "shading/SourceGenerator.h"

namespace qel {

namespace {

using DeclarationMap = CShaderPart::DeclarationMap;

// The map goes from name to type, so the two are swapped on output: the entry "color" to "vec4"
// with the qualifier "uniform" gives "uniform vec4 color;".
void AppendQualified(const char* qualifier, const DeclarationMap& declarations, std::string& text) {
    for (const auto& declaration : declarations) {
        text += qualifier;
        text += ' ';
        text += declaration.second;
        text += ' ';
        text += declaration.first;
        text += ";\n";
    }
}

// GLSL declares every stage input and output at global scope: the attributes, the uniforms
// and the varyings that join the two stages.
void AppendGlslDeclarations(const DeclarationMap& attributes, const DeclarationMap& uniforms,
                            const DeclarationMap& varyings, std::string& text) {
    AppendQualified("attribute", attributes, text);
    AppendQualified("uniform", uniforms, text);
    AppendQualified("varying", varyings, text);
}

}  // namespace

CGLSLPartAssembling::CGLSLPartAssembling() {
    // Replaces the base constructor's FromRenderSystem, because the check of a cached program
    // compares its shaders' language with this field.
    m_shaderLanguage = GLSL;
}

CGLSLPartAssembling::CGLSLPartAssembling(const CGLSLPartAssembling& other) = default;

CGLSLPartAssembling& CGLSLPartAssembling::operator=(const CGLSLPartAssembling& other) = default;

CGLSLPartAssembling::~CGLSLPartAssembling() = default;

bool CGLSLPartAssembling::GenerateShaderSource(const std::string& libraryPath) {
    GenerateStageSources(m_usedParts, ShaderLanguageName(m_shaderLanguage), libraryPath, AppendGlslDeclarations,
                         m_vertexSource, m_fragmentSource);
    return true;
}

void CGLSLPartAssembling::AppendFunctionFiles(const std::string& libraryPath, const std::vector<std::string>& names,
                                              std::string& text) {
    const std::string folder = platform::JoinNative(libraryPath, "shader");
    for (const std::string& name : names) {
        std::string content;
        // A file that cannot be read adds nothing and the remaining names are still tried.
        if (ReadFileText(platform::JoinNative(folder, name), content)) text += content;
    }
}

}  // namespace qel
