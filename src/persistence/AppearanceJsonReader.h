// Reads appearance JSON objects into new instances made from their templates, with the
// results and errors of CAppearanceParser::AppearanceFromJson. One reader serves a whole
// document (a library file): it builds each template's defaults once and looks up the
// creator of each template key once, since the templates cannot change while it works
// (reading changes nothing but the new instances). Each instance is then made in one pass
// that copies the defaults and converts the object's texts, instead of building the
// defaults, a property set of texts and the converted values one after the other.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace bson {
class BSONObj;
}

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceTemplate;
class CPropertyTypeCreator;
class CPropertyValue;

class CAppearanceJsonReader {
public:
    // `manager` gives the templates; it is owned by the caller and may be null (then every
    // read gives an empty pointer).
    explicit CAppearanceJsonReader(CAppearanceLibraryManager* manager);

    // A new instance, or an empty pointer. The bad-cast and lexical-cast errors of applying
    // the fields pass through, as from AppearanceFromJson.
    std::shared_ptr<CAppearanceInstance> Read(const bson::BSONObj& object);

private:
    // What one template gives the reader.
    struct CTemplateFacts {
        std::shared_ptr<CAppearanceTemplate> appearanceTemplate;  // keeps the map key's address taken
        bool defaultsMade = false;
        std::shared_ptr<CAppearanceInstance> defaults;            // never handed out; may be empty
        std::unordered_map<std::string, std::shared_ptr<CPropertyTypeCreator>> creators;
    };

    CTemplateFacts& FactsOf(const std::shared_ptr<CAppearanceTemplate>& appearanceTemplate);
    // The creator of the type the template gives the key; empty when there is none.
    std::shared_ptr<CPropertyTypeCreator> CreatorFor(CTemplateFacts& facts, const std::string& key);
    // A copy of the defaults under the identifier with the source's fields applied (none
    // when `source` is null): what CAppearanceInstance::Clone and then
    // CAppearanceInstanceUpdater::ApplyPropertySet, on the set CPropertySet::FromJson makes
    // of the source, give together.
    std::shared_ptr<CAppearanceInstance> CopyWithFields(const CAppearanceInstance& defaults, const std::string& id,
                                                        const bson::BSONObj* source);

    CAppearanceLibraryManager* m_pManager;
    std::map<const CAppearanceTemplate*, CTemplateFacts> m_templates;
};

}  // namespace qel
