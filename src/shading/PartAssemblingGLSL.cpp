/*
 * Writes the vertex and fragment source of a GLSL program out of several parts. The ids gathered
 * in m_usedParts by the base class are looked up again, their declarations are merged by name, and
 * each stage is put together as declarations, function files and then the parts' own code. The two
 * finished texts are left in m_vertexSource and m_fragmentSource, from which the base class
 * creates the shaders.
 */
#include "CGLSLPartAssembling.h"

#include <map>
#include <memory>
#include <utility>

#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"
#include "model/FileText.h"
#include "platform/Paths.h"

namespace qel {

namespace {

using DeclarationMap = CShaderPart::DeclarationMap;
using UsedPart = std::pair<std::string, std::shared_ptr<CShaderProgramPart>>;

// Adds the declarations that are new by name; a name already there keeps the earlier type.
void MergeDeclarations(const DeclarationMap& from, DeclarationMap& into) {
    // Inserting leaves an existing key alone, whereas assigning through the index operator would
    // let the later part change the type.
    for (const auto& declaration : from) into.insert(declaration);
}

// The maps are keyed by name with the type as value, so the type is written first: the entry
// "u_tint" with "vec4" under "uniform" becomes "uniform vec4 u_tint;".
void AppendDeclarations(const char* qualifier, const DeclarationMap& declarations, std::string& text) {
    for (const auto& declaration : declarations) {
        text += qualifier;
        text += ' ';
        text += declaration.second;
        text += ' ';
        text += declaration.first;
        text += ";\n";
    }
}

// Every kept source line already ends with a line feed, so each snippet is followed by an
// empty line.
void AppendSnippet(const std::string& id, const std::string& source, std::string& text) {
    // A part with code for one stage only leaves no marker in the other.
    if (source.empty()) return;
    text += "    //Snippet: ";
    text += id;
    text += '\n';
    text += source;
    text += '\n';
}

}  // namespace

CGLSLPartAssembling::CGLSLPartAssembling() {
    // Replaces the base class's FromRenderSystem, so its part lookups and shader creation use GLSL
    // as well.
    m_shaderLanguage = GLSL;
}

CGLSLPartAssembling::CGLSLPartAssembling(const CGLSLPartAssembling& other) = default;

CGLSLPartAssembling& CGLSLPartAssembling::operator=(const CGLSLPartAssembling& other) = default;

CGLSLPartAssembling::~CGLSLPartAssembling() = default;

bool CGLSLPartAssembling::GenerateShaderSource(const std::string& libraryPath) {
    // 1. Merge the declarations and function lists of the used parts, in list order.
    std::vector<UsedPart> parts;
    DeclarationMap attributes;
    DeclarationMap vertexUniforms;
    DeclarationMap fragmentUniforms;
    // One map serves both stages, because a varying must have the same type on both sides to link.
    // If one part declares "v_uv" as vec2 and a later one as vec3, both stages get vec2.
    DeclarationMap varyings;
    std::vector<std::string> vertexFunctions;
    std::vector<std::string> fragmentFunctions;
    for (const std::string& id : m_usedParts) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, "GLSL");
        if (!part) continue;
        // Keeping the found parts lets both snippet loops run in list order without another
        // lookup.
        parts.emplace_back(id, part);
        MergeDeclarations(part->GetAttributes(), attributes);
        MergeDeclarations(part->GetUniformsVS(), vertexUniforms);
        MergeDeclarations(part->GetUniformsFS(), fragmentUniforms);
        MergeDeclarations(part->GetVaryings(), varyings);
        vertexFunctions.insert(vertexFunctions.end(), part->GetFunctionsVS().begin(), part->GetFunctionsVS().end());
        fragmentFunctions.insert(fragmentFunctions.end(), part->GetFunctionsFS().begin(), part->GetFunctionsFS().end());
    }

    // 2. The vertex text: declarations, function files, an empty line, the snippets.
    std::string vertex;
    // Declarations come first because GLSL needs a name declared before the functions and snippets
    // that use it.
    AppendDeclarations("attribute", attributes, vertex);
    AppendDeclarations("uniform", vertexUniforms, vertex);
    AppendDeclarations("varying", varyings, vertex);
    AppendFunctionFiles(libraryPath, vertexFunctions, vertex);
    // Also ends the last line of a function file that has no final line feed, so the first snippet
    // marker starts on its own line.
    vertex += '\n';
    for (const UsedPart& part : parts) AppendSnippet(part.first, part.second->GetVS(), vertex);

    // 3. The fragment text the same way, without attributes.
    std::string fragment;
    AppendDeclarations("uniform", fragmentUniforms, fragment);
    AppendDeclarations("varying", varyings, fragment);
    AppendFunctionFiles(libraryPath, fragmentFunctions, fragment);
    fragment += '\n';
    for (const UsedPart& part : parts) AppendSnippet(part.first, part.second->GetFS(), fragment);

    m_vertexSource = vertex;
    m_fragmentSource = fragment;
    return true;
}

void CGLSLPartAssembling::AppendFunctionFiles(const std::string& libraryPath, const std::vector<std::string>& names,
                                              std::string& text) {
    const std::string folder = platform::JoinNative(libraryPath, "shader");
    for (const std::string& name : names) {
        std::string content;
        // A file that cannot be read adds nothing, and the remaining names are still tried.
        if (ReadFileText(platform::JoinNative(folder, name), content)) text += content;
    }
}

}  // namespace qel
