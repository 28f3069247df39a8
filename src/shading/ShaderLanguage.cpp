/*
 * Reduces a language value to GLSL or HLSL; resolve FromRenderSystem before naming it, since every
 * value but GLSL is named HLSL.
 */
#include "EnShaderLanguage.h"

#include <tavrel/RenderConfigManager.h>

namespace qel {

std::string ShaderLanguageName(EnShaderLanguage language) {
    return language == GLSL ? "GLSL" : "HLSL";
}

EnShaderLanguage ResolveShaderLanguage(EnShaderLanguage language) {
    if (language == FromRenderSystem)
        return CRenderConfigManager::GetInstance()->GetRenderSystem() == 1 ? GLSL : HLSL;
    return language == GLSL ? GLSL : HLSL;
}

}  // namespace qel
