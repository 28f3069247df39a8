// TEMPORARY STUB: replaced by the real appearance instance.
#include "CAppearanceInstance.h"

namespace qel {

CAppearanceInstance::CAppearanceInstance(const std::string& id, const std::string& category)
    : m_id(id), m_category(category) {}

bool CAppearanceInstance::Assign(const CAppearanceInstance&) { return false; }

std::shared_ptr<CAppearanceInstance> CAppearanceInstance::Clone(const std::string& newId) const {
    auto copy = std::make_shared<CAppearanceInstance>(*this);
    copy->m_id = newId;
    return copy;
}

}  // namespace qel
