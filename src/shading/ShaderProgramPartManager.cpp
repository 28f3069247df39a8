/*
 * Keeps shader program parts in one process-wide store, keyed by implementation and then by name,
 * so parts for two languages can share a name. AddPart files a part under the implementation it
 * reports, and FindPart needs that same text to reach it.
 */
#include "CShaderProgramPartManager.h"

#include "CShaderProgramPart.h"

namespace qel {

CShaderProgramPartManager& CShaderProgramPartManager::Instance() {
    static CShaderProgramPartManager store;
    return store;
}

CShaderProgramPartManager::CShaderProgramPartManager() = default;

CShaderProgramPartManager::CShaderProgramPartManager(const CShaderProgramPartManager& other) = default;

CShaderProgramPartManager& CShaderProgramPartManager::operator=(const CShaderProgramPartManager& other) = default;

CShaderProgramPartManager::~CShaderProgramPartManager() = default;

void CShaderProgramPartManager::AddPart(const std::string& name, const std::shared_ptr<CShaderProgramPart>& part) {
    if (!part) return;
    // A later part with the same implementation and name replaces the earlier one.
    m_parts[part->GetImplematation()][name] = part;
}

std::shared_ptr<CShaderProgramPart> CShaderProgramPartManager::FindPart(const std::string& name,
                                                                       const std::string& implementation) const {
    // Looking up with find leaves the map unchanged when the language is unknown.
    const auto language = m_parts.find(implementation);
    if (language == m_parts.end()) return std::shared_ptr<CShaderProgramPart>();
    const auto found = language->second.find(name);
    if (found == language->second.end()) return std::shared_ptr<CShaderProgramPart>();
    return found->second;
}

}  // namespace qel
