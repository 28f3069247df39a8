// The rendering core's configuration: which render system draws, and so which shading
// language the material library writes its programs in.
#pragma once

#include <atomic>

#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CRenderConfigManager {
public:
    enum EnRenderSystem { RENDER_SYSTEM_GLSL = 1, RENDER_SYSTEM_HLSL = 2 };

    // The process-wide configuration.
    static CRenderConfigManager* GetInstance();

    // 1 (GLSL) unless set otherwise; any other value stands for HLSL.
    int GetRenderSystem() const { return m_renderSystem.load(); }
    void SetRenderSystem(int renderSystem) { m_renderSystem.store(renderSystem); }

    CRenderConfigManager(const CRenderConfigManager&) = delete;
    CRenderConfigManager& operator=(const CRenderConfigManager&) = delete;

private:
    CRenderConfigManager() : m_renderSystem(RENDER_SYSTEM_GLSL) {}

    std::atomic<int> m_renderSystem;
};

}  // namespace qel
