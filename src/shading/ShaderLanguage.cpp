/*
 * Reduces a shader language choice to GLSL or HLSL, asking the render configuration only for
 * FromRenderSystem.
 */
#include "EnShaderLanguage.h"

#include <tavrel/RenderConfigManager.h>

namespace qel {

// Does no resolving itself: FromRenderSystem gives "HLSL" whatever the render system is.
std::string ShaderLanguageName(EnShaderLanguage language) {
    return language == GLSL ? "GLSL" : "HLSL";
}

EnShaderLanguage ResolveShaderLanguage(EnShaderLanguage language) {
    if (language == FromRenderSystem) {
        const int renderSystem = CRenderConfigManager::GetInstance()->GetRenderSystem();
        return renderSystem == CRenderConfigManager::RENDER_SYSTEM_GLSL ? GLSL : HLSL;
    }
    // Any value but GLSL ends as HLSL, so FromRenderSystem is never returned.
    return language == GLSL ? GLSL : HLSL;
}

}  // namespace qel
