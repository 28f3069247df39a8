// The frame that both generators of assembled programs share: the used parts' declarations
// merged in list order, then for each stage the language's declaration lines, the function
// files, an empty line and each part's snippet under its marker line.
#pragma once

#include <string>
#include <vector>

#include "CShaderPart.h"

namespace qel {

// Appends one language's declaration lines for one stage: the stage's attributes (always
// empty for the fragment stage), its uniforms and the varyings of the whole program, each
// map in name order.
using DeclarationLines = void (*)(const CShaderPart::DeclarationMap& attributes,
                                  const CShaderPart::DeclarationMap& uniforms,
                                  const CShaderPart::DeclarationMap& varyings, std::string& text);

// Writes the vertex and the fragment text of the parts named by usedParts, each found in the
// part store under the language name (a part that is not there is skipped). A name declared
// by several parts keeps the type of the first; function files come in part order, repeats
// kept, copied by CGLSLPartAssembling::AppendFunctionFiles from libraryPath's "shader"
// folder.
void GenerateStageSources(const std::vector<std::string>& usedParts, const std::string& language,
                          const std::string& libraryPath, DeclarationLines declarationLines,
                          std::string& vertex, std::string& fragment);

}  // namespace qel
