// The host's side of an editing form: the walk of a description hands it one widget at a
// time, each with the identifier of the group box it sits in ("" at the top level).
#pragma once

#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CPropertySet;

class VERNITH_API CAppearanceUIBuilder {
public:
    CAppearanceUIBuilder();
    CAppearanceUIBuilder(const CAppearanceUIBuilder& other);
    CAppearanceUIBuilder& operator=(const CAppearanceUIBuilder& other);
    virtual ~CAppearanceUIBuilder();

    // Each operation receives the widget's JSON object, which the builder may keep, and the
    // parent identifier. The order of these operations is part of the host interface.
    virtual void AddLineEdit(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddGroupBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddColorButton(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddImagePreview(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddSpinBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddComboBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
    virtual void AddCheckBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) = 0;
};

}  // namespace qel
