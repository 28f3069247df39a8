// The creators of the types that templates give their keys, each looked up once per
// template and key. Kept for the reading or writing of one whole document, during which
// the templates cannot change: neither changes anything but the instances it makes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace qel {

class CAppearanceTemplate;
class CPropertyTypeCreator;

class CTemplateCreators {
public:
    // The creators found so far for one template; stays where it is while this object lives.
    struct CTable {
        // The creator of the type the template gives the key (FindTypeCreator of
        // GetPropertyType); empty when there is none. The errors of the lookup pass through.
        std::shared_ptr<CPropertyTypeCreator> Find(const std::string& key);

        std::shared_ptr<CAppearanceTemplate> appearanceTemplate;  // alive, so its address (the key) is not reused
        std::unordered_map<std::string, std::shared_ptr<CPropertyTypeCreator>> creators;
    };

    CTable& TableOf(const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate);

private:
    std::map<const CAppearanceTemplate*, CTable> m_tables;
};

}  // namespace qel
