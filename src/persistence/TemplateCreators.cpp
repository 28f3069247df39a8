#include "persistence/TemplateCreators.h"

#include "CAppearanceTemplate.h"
#include "CPropertyTypeTrait.h"

namespace qel {

CTemplateCreators::CTable& CTemplateCreators::TableOf(const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate) {
    CTable& table = m_tables[appearanceTemplate.get()];
    if (!table.appearanceTemplate) table.appearanceTemplate = appearanceTemplate;
    return table;
}

std::shared_ptr<CPropertyTypeCreator> CTemplateCreators::Find(CTable& table, const std::string& key) {
    const auto found = table.creators.find(key);
    if (found != table.creators.end()) return found->second;
    // Looked up before it is kept, so a key whose lookup raises is never kept.
    std::shared_ptr<CPropertyTypeCreator> creator =
        CPropertyTypeTrait::Instance().FindTypeCreator(table.appearanceTemplate->GetPropertyType(key));
    table.creators.emplace(key, creator);
    return creator;
}

}  // namespace qel
