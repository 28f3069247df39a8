// The assembler for HLSL render systems: writes one vertex and one fragment text from the
// uniform declarations, function files and source snippets of the parts used.
#pragma once

#include <string>

#include "CPartAssembling.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CHLSLPartAssembling : public CPartAssembling {
public:
    CHLSLPartAssembling();
    CHLSLPartAssembling(const CHLSLPartAssembling& other);
    CHLSLPartAssembling& operator=(const CHLSLPartAssembling& other);
    virtual ~CHLSLPartAssembling();

protected:
    // Uniforms merged in name order (the first part that brings a name gives its type), one
    // global "type name;" line each, then the function files, an empty line and each part's
    // snippet, laid out as the GLSL text. Always true.
    bool GenerateShaderSource(const std::string& libraryPath) override;
};

}  // namespace qel
