// Reads appearance JSON objects into new instances made from their templates, with the
// results and errors of CAppearanceParser::AppearanceFromJson. One reader serves a whole
// document (a library file): it builds each template's defaults once and looks up the
// creator of each template key once, since the templates cannot change while it works
// (reading changes nothing but the new instances). Each instance is then made in one pass
// that copies the defaults and converts the object's texts, instead of building the
// defaults, a property set of texts and the converted values one after the other; each text
// is converted by the applier's own AssignFieldText.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "persistence/TemplateCreators.h"

namespace bson {
class BSONObj;
}

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceTemplate;

class CAppearanceJsonReader {
public:
    // `manager` gives the templates; it is owned by the caller and may be null (then every
    // read gives an empty pointer).
    explicit CAppearanceJsonReader(CAppearanceLibraryManager* manager);

    // A new instance, or an empty pointer. The bad-cast and lexical-cast errors of applying
    // the fields pass through, as from AppearanceFromJson.
    std::shared_ptr<CAppearanceInstance> Read(const bson::BSONObj& object);

private:
    // The instance of a template's defaults, built on its first use.
    struct CDefaults {
        std::shared_ptr<CAppearanceTemplate> appearanceTemplate;  // alive, so its address (the key) is not reused
        std::shared_ptr<CAppearanceInstance> instance;            // never handed out; may be empty
    };

    // A copy of the defaults under the identifier with the source's fields applied: what
    // CAppearanceInstance::Clone and then CAppearanceInstanceUpdater::ApplyPropertySet, on
    // the set CPropertySet::FromJson makes of the source, give together.
    std::shared_ptr<CAppearanceInstance> CopyWithFields(const CAppearanceInstance& defaults, const std::string& id,
                                                        const bson::BSONObj& source);

    CAppearanceLibraryManager* m_pManager;
    std::map<const CAppearanceTemplate*, CDefaults> m_defaults;
    CTemplateCreators m_creators;
};

}  // namespace qel
