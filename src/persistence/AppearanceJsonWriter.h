// Writes appearances as JSON objects of text forms, as CAppearanceParser::AppearanceToJson
// gives them. One writer serves a whole document (a library file) and looks up the creator
// of each template key once for it.
#pragma once

#include "persistence/TemplateCreators.h"

namespace bson {
class BSONObjBuilder;
}

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;

class CAppearanceJsonWriter {
public:
    // `manager` gives the templates; owned by the caller, may be null (then nothing is written).
    explicit CAppearanceJsonWriter(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

    // Appends the instance's fields to the builder; false, with nothing appended, when no
    // template is found for the instance's category.
    bool Write(const CAppearanceInstance& instance, bson::BSONObjBuilder& builder);

private:
    CAppearanceLibraryManager* m_pManager;
    CTemplateCreators m_creators;
};

}  // namespace qel
