/*
 * Hands out one process-wide instance, built on the first call.
 */
#include "tavrel/RenderConfigManager.h"

namespace qel {

CRenderConfigManager* CRenderConfigManager::GetInstance() {
    static CRenderConfigManager instance;
    return &instance;
}

}  // namespace qel
