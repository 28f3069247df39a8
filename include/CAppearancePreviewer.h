// The host's receiver of appearance previews: a colour or a texture file path.
#pragma once

#include <string>

#include <kernou/Vec.h>

#include "VernithExport.h"

namespace qel {

class VERNITH_API CAppearancePreviewer {
public:
    CAppearancePreviewer() = default;
    CAppearancePreviewer(const CAppearancePreviewer&) = default;
    CAppearancePreviewer& operator=(const CAppearancePreviewer&) = default;
    virtual ~CAppearancePreviewer();

    // A "color4" value as stored (red, green, blue, alpha, normally 0 to 1).
    virtual void SetPreviewColor(const CVec4<float>& color) = 0;
    // The texture file as the library manager resolved it; empty when no file was found.
    virtual void SetPreviewTexture(const std::string& path) = 0;
};

}  // namespace qel
