// The assembler for GLSL render systems: writes one vertex and one fragment text from the
// declarations, function files and source snippets of the parts used.
#pragma once

#include <string>
#include <vector>

#include "CPartAssembling.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CGLSLPartAssembling : public CPartAssembling {
public:
    CGLSLPartAssembling();
    CGLSLPartAssembling(const CGLSLPartAssembling& other);
    CGLSLPartAssembling& operator=(const CGLSLPartAssembling& other);
    virtual ~CGLSLPartAssembling();

    // Appends the whole text of each file libraryPath\shader\name to text, in order; a file
    // that does not open is skipped. Both generators copy their function files with it.
    static void AppendFunctionFiles(const std::string& libraryPath, const std::vector<std::string>& names,
                                    std::string& text);

protected:
    // Declarations merged in name order (the first part that brings a name gives its type),
    // then the function files, an empty line and each part's snippet. Always true.
    bool GenerateShaderSource(const std::string& libraryPath) override;
};

}  // namespace qel
