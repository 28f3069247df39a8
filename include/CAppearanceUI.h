// An editing-form description read from a ".json" file of the schemas folder: its
// "StackPanels" list the widgets of the form, which Visit hands to a host's builder.
#pragma once

#include <string>

#include "CPropertySet.h"
#include "VernithExport.h"

namespace qel {

class CAppearanceUIBuilder;

class VERNITH_API CAppearanceUI : public CPropertySet {
public:
    explicit CAppearanceUI(const std::string& id);
    CAppearanceUI(const CAppearanceUI& other);
    CAppearanceUI& operator=(const CAppearanceUI& other);
    ~CAppearanceUI() override;

    // The identifier: the description's file name, such as "SimpleSchemaUI.json".
    const std::string& GetId() const;
    void SetId(const std::string& id);

    // Hands every widget to the builder, depth first in file order: a group box before its
    // children, its children before the items after it. Returns true; a "StackPanels",
    // "type" or "id" of another payload type raises boost::bad_any_cast.
    bool Visit(CAppearanceUIBuilder* builder);

protected:
    // Walks the "StackPanels" of one group, handing each item to the builder with the
    // parent identifier, and the group boxes below it with their own "id".
    bool VisitGroup(CPropertySet* group, CAppearanceUIBuilder* builder, const std::string& parentId);

private:
    std::string m_id;
};

}  // namespace qel
