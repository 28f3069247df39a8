// The assembler for HLSL render systems. One-part types use their part's own sources; HLSL
// text is not generated, so a type of several parts gets no program there.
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
    // Leaves both texts empty and returns false: no assembled program is made.
    bool GenerateShaderSource(const std::string& libraryPath) override;
};

}  // namespace qel
