// Editing-form descriptions read into a store and walked with a builder that looks at every
// widget it is handed.
#include <memory>
#include <string>

#include "CAppearanceUI.h"
#include "CAppearanceUIBuilder.h"
#include "CAppearanceUIManager.h"
#include "CPropertySet.h"
#include "FuzzSupport.h"

namespace {

// Serves as the host's side of a form: Visit is given this builder, and each Add override forwards
// its arguments unchanged to Take, so every kind of widget gets the same check.
class CCountingBuilder : public qel::CAppearanceUIBuilder {
public:
    void AddLineEdit(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddGroupBox(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddColorButton(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddImagePreview(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddSpinBox(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddComboBox(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }
    void AddCheckBox(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) override {
        Take(item, parentId);
    }

private:
    // A host reads the widget's keys; an item handed over must be a real set.
    void Take(const std::shared_ptr<qel::CPropertySet>& item, const std::string& parentId) {
        // Aborting makes a missing item a fault; an exception of a listed type would be swallowed
        // by the wrapper around Visit.
        if (!item) std::abort();
        m_size += parentId.size();
        // Adding up lengths touches every key: a parent "root" and the keys "id" and "type" add 4
        // + 2 + 4 = 10.
        for (const auto& entry : *item) m_size += entry.first.size();
    }

    size_t m_size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qel::fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qel::fuzz::WriteInput(data, size, "FuzzUI.json");
    qel::fuzz::ReadExpectingPassThroughErrors([&] {
        // The store lives for one input, so the form found below comes from this load and not from
        // an earlier one.
        qel::CAppearanceUIManager store;
        if (!store.LoadFromFile(path, "FuzzUI.json")) return;
        const std::shared_ptr<qel::CAppearanceUI> ui = store.Find("FuzzUI.json");
        // A load that reports success must leave a form under the name it was given; otherwise the
        // process stops.
        if (!ui) std::abort();
        CCountingBuilder builder;
        ui->Visit(&builder);
    });
    return 0;
}
