/*
 * Walks a property tree that describes an editing form and turns each recognised item into a call
 * on the builder. Items come from the "StackPanels" list, in list order, and a group box is
 * followed depth first into its own list. Nothing is kept between visits, so the builder receives
 * the whole result.
 */
#include "CAppearanceUI.h"

#include <memory>
#include <vector>

#include "CAppearanceUIBuilder.h"

namespace qel {

CAppearanceUI::CAppearanceUI(const std::string& id) : m_id(id) {}

CAppearanceUI::CAppearanceUI(const CAppearanceUI& other) = default;

CAppearanceUI& CAppearanceUI::operator=(const CAppearanceUI& other) {
    if (this != &other) {
        CPropertySet::operator=(other);
        m_id = other.m_id;
    }
    return *this;
}

CAppearanceUI::~CAppearanceUI() = default;

const std::string& CAppearanceUI::GetId() const {
    return m_id;
}

// Changing the id after CAppearanceUIManager::Add leaves the manager's entry under the old key.
void CAppearanceUI::SetId(const std::string& id) {
    m_id = id;
}

bool CAppearanceUI::Visit(CAppearanceUIBuilder* builder) {
    // The empty parent id marks top-level widgets.
    return VisitGroup(this, builder, std::string());
}

bool CAppearanceUI::VisitGroup(CPropertySet* group, CAppearanceUIBuilder* builder, const std::string& parentId) {
    const std::vector<std::shared_ptr<CPropertySet>> items =
        group->GetPropertyValue<std::vector<std::shared_ptr<CPropertySet>>>("StackPanels");
    for (const std::shared_ptr<CPropertySet>& item : items) {
        // A list built by the host may hold an empty item: it names no widget.
        if (!item) continue;
        const std::string type = item->GetPropertyValue<std::string>("type");
        if (type == "LineEdit") {
            builder->AddLineEdit(item, parentId);
        } else if (type == "GroupBox") {
            // The box is announced before its children: a "GroupBox" with id "g" holding a
            // "LineEdit" gives AddGroupBox with "", then AddLineEdit with "g".
            builder->AddGroupBox(item, parentId);
            // The group's children sit under the group's own identifier.
            const std::string groupId = item->GetPropertyValue<std::string>("id");
            VisitGroup(item.get(), builder, groupId);
        } else if (type == "ColorButton") {
            builder->AddColorButton(item, parentId);
        } else if (type == "ImagePreview") {
            builder->AddImagePreview(item, parentId);
        } else if (type == "SpinBox") {
            builder->AddSpinBox(item, parentId);
        } else if (type == "ComboBox") {
            builder->AddComboBox(item, parentId);
        } else if (type == "CheckBox") {
            builder->AddCheckBox(item, parentId);
        }
    }
    // Items of an unknown type are passed over silently and still end in true.
    return true;
}

}  // namespace qel
