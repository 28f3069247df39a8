// The shading languages of the material library and their names, which key the shader-part store.
#pragma once

#include <string>

#include "VernithExport.h"

namespace qel {

// A fixed underlying type, since any value may be passed (every value but 0 and 1 is HLSL).
enum EnShaderLanguage : int {
    FromRenderSystem = 0,  // take the language from the rendering core's render system
    GLSL = 1,
    HLSL = 2,              // as is every value other than 0 and 1
};

// "GLSL" for 1, "HLSL" for any other value.
VERNITH_API std::string ShaderLanguageName(EnShaderLanguage language);

// Language 0 resolved through the rendering core (render system 1 gives GLSL, any other HLSL);
// 1 stays GLSL and every other value becomes HLSL.
VERNITH_API EnShaderLanguage ResolveShaderLanguage(EnShaderLanguage language);

}  // namespace qel
