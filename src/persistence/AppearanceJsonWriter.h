// Writes appearances as JSON objects of text forms, as CAppearanceParser::AppearanceToJson
// gives them. One writer serves a whole document (a library file) and looks up the creator
// of each template key once for it. Edit messages write their one property with the same
// rule.
#pragma once

#include <memory>
#include <string>

#include "persistence/TemplateCreators.h"

namespace bson {
class BSONObjBuilder;
}

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CPropertyValue;

class CAppearanceJsonWriter {
public:
    // `manager` gives the templates; owned by the caller, may be null (then nothing is written).
    explicit CAppearanceJsonWriter(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

    // Appends the instance's fields to the builder; false, with nothing appended, when no
    // template is found for the instance's category.
    bool Write(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder);

    // Appends the one field that the instance's property `key`, holding `value`, makes in
    // the instance's JSON; false, with nothing appended, when it makes none there (and, for a
    // value that is not a texture, when the instance's category has no template).
    bool WriteProperty(const CAppearanceInstance& instance, const std::string& key,
                       const std::shared_ptr<CPropertyValue>& value, bson::BSONObjBuilder& builder);

private:
    // The rule of one property: a texture appearance under any key, as the object of its own
    // template ("{}" when its category has none); otherwise, except under "category", the
    // text form of the creator of the key's template type, as a string. `creators` is the
    // table of the instance's template, null when it has none. False when nothing is appended.
    bool AppendProperty(CTemplateCreators::CTable* creators, const std::string& key,
                        const std::shared_ptr<CPropertyValue>& value, bson::BSONObjBuilder& builder);

    CAppearanceLibraryManager* m_pManager;
    CTemplateCreators m_creators;
};

}  // namespace qel
