// Reads appearance JSON objects into new instances made from their templates, with the
// results and errors of CAppearanceParser::AppearanceFromJson. One reader serves a whole
// document (a library file), during which the templates cannot change (reading changes
// nothing but the new instances): it builds each template's defaults once and, for the
// defaults and every texture in them, a plan: the defaults' keys in order, each with its
// default value and, once a field needs it, the creator the template gives the key. Each
// instance is then a copy of the defaults' map made as it stands, without comparing a key,
// whose values are replaced one after the other: by the object's field converted where the
// object has one, else by a copy of the default. Each text is converted by the payload type's
// own text form, the one the key's creator reads through.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <bson/bson.h>

#include "model/TextForms.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearanceTemplate;
class CPropertyValue;

class CAppearanceJsonReader {
public:
    // `manager` gives the templates; it is owned by the caller and may be null (then every
    // read gives an empty pointer).
    explicit CAppearanceJsonReader(CAppearanceLibraryManager* manager);
    ~CAppearanceJsonReader();
    CAppearanceJsonReader(const CAppearanceJsonReader&) = delete;
    CAppearanceJsonReader& operator=(const CAppearanceJsonReader&) = delete;

    // A new instance, or an empty pointer. The bad-cast and lexical-cast errors of applying
    // the fields pass through, as from AppearanceFromJson.
    std::shared_ptr<CAppearanceInstance> Read(const bson::BSONObj& object);

private:
    struct CDefaultsPlan;

    // One key of a defaults instance: its default and how a field of the key is read.
    struct CKeyPlan {
        const std::string* key;                        // the defaults' own key
        const std::shared_ptr<CPropertyValue>* value;  // the defaults' own value
        bool isId = false;
        bool isTemplate = false;
        bool isTexture = false;            // the default holds a texture (perhaps an empty one)
        CDefaultsPlan* texture = nullptr;  // the plan of the default's texture, when there is one
        // The text form the template's creator of the key reads with; looked up when a
        // field first needs it, so a key whose lookup raises raises each time, as before.
        bool readerKnown = false;
        TextFormReader reader = nullptr;
        // Whether the key keeps the last text it read and what it gave, to give a copy for
        // the same text again: keys read with a text form other than the string one, since a
        // library repeats its numbers and colours.
        bool reusesLastRead = false;
        std::string lastText;
        std::shared_ptr<CPropertyValue> lastValue;
    };

    // What is known of one defaults instance (an appearance's or a texture's).
    struct CDefaultsPlan {
        const CAppearanceInstance* defaults;
        // The template of the defaults' own category, through which fields apply; without
        // one, none do.
        std::shared_ptr<CAppearanceTemplate> fieldTemplate;
        std::vector<CKeyPlan> keys;                               // in the defaults' key order
        std::unordered_map<std::string_view, std::size_t> index;  // key to its place in `keys`
        // Room reused by every read of the plan: the field of each key in the object being
        // read (the first that makes a property), or null; each points into `matchedFields`,
        // the copies of those fields.
        std::vector<const bson::BSONElement*> fieldOfKey;
        std::vector<bson::BSONElement> matchedFields;
    };

    // The instance of a template's defaults, built on its first use, and its plan.
    struct CDefaults {
        std::shared_ptr<CAppearanceTemplate> appearanceTemplate;  // alive, so its address (the key) is not reused
        std::shared_ptr<CAppearanceInstance> instance;            // never handed out; may be empty
        CDefaultsPlan* plan = nullptr;
    };

    CDefaultsPlan* PlanOf(const CAppearanceInstance& defaults);
    // A copy of the defaults under the identifier with the source's fields applied: what
    // CAppearanceInstance::Clone and then CAppearanceInstanceUpdater::ApplyPropertySet, on
    // the set CPropertySet::FromJson makes of the source, give together.
    // Without a source, the copy is what CAppearanceInstance::Clone gives.
    std::shared_ptr<CAppearanceInstance> CopyWithFields(CDefaultsPlan& plan, const std::string& id,
                                                        const bson::BSONObj* source);
    // Finds each key's field in the source (none without a source) into the plan's room.
    void MatchFields(CDefaultsPlan& plan, const bson::BSONObj* source);
    // Replaces the copy's value of the key, a share of the default's, by the field's value,
    // or by a copy of the default when the field gives none.
    void ReplaceValue(CDefaultsPlan& plan, CKeyPlan& key, const bson::BSONElement* field,
                      std::shared_ptr<CPropertyValue>& value);
    // The key's texture with the fields of the field's object (an empty texture stays empty).
    std::shared_ptr<CPropertyValue> TextureWithFields(const CKeyPlan& key, const bson::BSONElement& field);
    // Replaces the value by a copy of the key's default; the identifier keeps the value
    // SetId gave it.
    void ReplaceByDefault(const CDefaultsPlan& plan, const CKeyPlan& key, std::shared_ptr<CPropertyValue>& value);
    // A new value holding a copy of the key's default texture, with the source's fields.
    std::shared_ptr<CPropertyValue> CopyOfTexture(const CKeyPlan& key, const bson::BSONObj* source);
    // The key's field converted, or an empty pointer when the key has no creator.
    std::shared_ptr<CPropertyValue> Convert(const CDefaultsPlan& plan, CKeyPlan& key, const bson::BSONElement& field);

    CAppearanceLibraryManager* m_pManager;
    std::map<const CAppearanceTemplate*, CDefaults> m_defaults;
    std::map<const CAppearanceInstance*, std::unique_ptr<CDefaultsPlan>> m_plans;
    // The last category asked for and what it gave: a library's appearances come in runs.
    std::string m_lastCategory;
    CDefaults* m_lastDefaults = nullptr;
};

}  // namespace qel
