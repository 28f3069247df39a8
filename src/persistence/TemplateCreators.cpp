#include "persistence/TemplateCreators.h"

#include "CAppearanceTemplate.h"
#include "CPropertyTypeTrait.h"

namespace qel {

CTemplateCreators::CTable& CTemplateCreators::TableOf(const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate) {
    CTable& table = m_tables[appearanceTemplate.get()];
    if (!table.appearanceTemplate) table.appearanceTemplate = appearanceTemplate;
    return table;
}

std::shared_ptr<CPropertyTypeCreator> CTemplateCreators::CTable::Find(const std::string& key) {
    const auto found = creators.find(key);
    if (found != creators.end()) return found->second;
    // Looked up before it is kept, so a key whose lookup raises is never kept.
    std::shared_ptr<CPropertyTypeCreator> creator =
        CPropertyTypeTrait::Instance().FindTypeCreator(appearanceTemplate->GetPropertyType(key));
    creators.emplace(key, creator);
    return creator;
}

}  // namespace qel
