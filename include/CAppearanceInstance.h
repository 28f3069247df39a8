// TEMPORARY STUB: replaced by the real appearance instance.
#pragma once

#include <memory>
#include <string>

#include "CPropertySet.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CAppearanceInstance : public CPropertySet {
public:
    CAppearanceInstance(const std::string& id, const std::string& category);
    std::string GetId() const { return m_id; }
    bool Assign(const CAppearanceInstance& other);
    std::shared_ptr<CAppearanceInstance> Clone(const std::string& newId) const;

private:
    std::string m_id;
    std::string m_category;
};

}  // namespace qel
