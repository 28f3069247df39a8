#include "shading/SourceGenerator.h"

#include <memory>
#include <utility>

#include "CGLSLPartAssembling.h"
#include "CShaderProgramPart.h"
#include "CShaderProgramPartManager.h"

namespace qel {

namespace {

using DeclarationMap = CShaderPart::DeclarationMap;
using UsedPart = std::pair<std::string, std::shared_ptr<CShaderProgramPart>>;

// Adds the declarations that are new by name; a name already there keeps the earlier type.
void MergeDeclarations(const DeclarationMap& from, DeclarationMap& into) {
    for (const auto& declaration : from) into.insert(declaration);
}

void AppendNames(const std::vector<std::string>& from, std::vector<std::string>& into) {
    into.insert(into.end(), from.begin(), from.end());
}

// Every kept source line already ends with a line feed, so each snippet is followed by an
// empty line.
void AppendSnippet(const std::string& id, const std::string& source, std::string& text) {
    if (source.empty()) return;
    text += "    //Snippet: ";
    text += id;
    text += '\n';
    text += source;
    text += '\n';
}

}  // namespace

void GenerateStageSources(const std::vector<std::string>& usedParts, const std::string& language,
                          const std::string& libraryPath, DeclarationLines declarationLines,
                          std::string& vertex, std::string& fragment) {
    // 1. Merge the declarations and function lists of the used parts, in list order.
    std::vector<UsedPart> parts;
    DeclarationMap attributes;
    DeclarationMap vertexUniforms;
    DeclarationMap fragmentUniforms;
    DeclarationMap varyings;
    std::vector<std::string> vertexFunctions;
    std::vector<std::string> fragmentFunctions;
    for (const std::string& id : usedParts) {
        const std::shared_ptr<CShaderProgramPart> part = CShaderProgramPartManager::Instance().FindPart(id, language);
        if (!part) continue;
        parts.emplace_back(id, part);
        MergeDeclarations(part->GetAttributes(), attributes);
        MergeDeclarations(part->GetUniformsVS(), vertexUniforms);
        MergeDeclarations(part->GetUniformsFS(), fragmentUniforms);
        MergeDeclarations(part->GetVaryings(), varyings);
        AppendNames(part->GetFunctionsVS(), vertexFunctions);
        AppendNames(part->GetFunctionsFS(), fragmentFunctions);
    }

    // 2. The vertex text: declarations, function files, an empty line, the snippets.
    vertex.clear();
    declarationLines(attributes, vertexUniforms, varyings, vertex);
    CGLSLPartAssembling::AppendFunctionFiles(libraryPath, vertexFunctions, vertex);
    vertex += '\n';
    for (const UsedPart& part : parts) AppendSnippet(part.first, part.second->GetVS(), vertex);

    // 3. The fragment text the same way; a fragment stage takes no attributes.
    fragment.clear();
    declarationLines(DeclarationMap(), fragmentUniforms, varyings, fragment);
    CGLSLPartAssembling::AppendFunctionFiles(libraryPath, fragmentFunctions, fragment);
    fragment += '\n';
    for (const UsedPart& part : parts) AppendSnippet(part.first, part.second->GetFS(), fragment);
}

}  // namespace qel
