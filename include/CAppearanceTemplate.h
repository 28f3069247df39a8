// The definition of one appearance category, read from a ".schema" file: its property
// definitions with types and defaults, its editing form, its shader and uniform bindings.
#pragma once

#include <memory>
#include <string>

#include "CPropertySet.h"
#include "VernithExport.h"

namespace qel {

class VERNITH_API CAppearanceTemplate : public CPropertySet {
public:
    CAppearanceTemplate();
    CAppearanceTemplate(const CAppearanceTemplate& other);
    CAppearanceTemplate& operator=(const CAppearanceTemplate& other);
    ~CAppearanceTemplate() override;

    // The template read from the file at the narrow path; empty when the file cannot be
    // opened or its object has no "category". JSON that does not parse raises the JSON
    // reader's error.
    static std::shared_ptr<CAppearanceTemplate> CreateTemplate(const std::string& path);
    // The built-in template "Simple"; never empty.
    static std::shared_ptr<CAppearanceTemplate> CreateSimpleTemplate();

    // The getters below give "" or an empty pointer for an absent member and raise
    // boost::bad_any_cast for a member of another payload type.

    // File name of the editing-form description ("ui").
    std::string GetAppearanceUI() const;
    std::shared_ptr<CPropertySet> GetPhongMaterialBindings() const;
    std::shared_ptr<CPropertySet> GetUniformBindingsVS() const;
    std::shared_ptr<CPropertySet> GetUniformBindingsFS() const;
    // The "type" of the property definition of that name; "" when the template defines no
    // such property or the definition has no "type".
    std::string GetPropertyType(const std::string& name) const;
};

}  // namespace qel
