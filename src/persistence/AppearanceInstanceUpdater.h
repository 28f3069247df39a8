// Copies the values of a parsed property set into an existing appearance instance through
// the text forms of the instance's template; used when an appearance is read and when an
// edit message is applied.
#pragma once

#include <memory>
#include <string>

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CPropertySet;
class CPropertyTypeCreator;
class CPropertyValue;

class CAppearanceInstanceUpdater {
public:
    // The manager whose templates give the property types; owned by the caller.
    explicit CAppearanceInstanceUpdater(CAppearanceLibraryManager* manager) : m_pManager(manager) {}

    // Writes every source value whose key the target holds into the target's own value
    // object: texts through the creator of the key's template type, nested sets into
    // texture appearances (recursively). Keys the target lacks, or whose type has no
    // creator, are skipped; nothing is ever added. False, with nothing changed, when there
    // is no manager, source or target, or the target's category has no template. A source
    // value that is not a text under a key with a creator raises boost::bad_any_cast; text
    // that does not convert raises boost::bad_lexical_cast.
    bool ApplyPropertySet(const std::shared_ptr<CPropertySet>& source, std::shared_ptr<CAppearanceInstance>& target);

private:
    CAppearanceLibraryManager* m_pManager;
};

// A field's text into the target's value, the one conversion that both readers of
// appearance JSON (the applier above and the one-pass reader of whole objects) make of a
// field: the creator of the key's template type reads the text, and what it gives is
// assigned (CPropertyValue::Assign) into the value object that `target` holds, so that every
// holder of that object sees it and nothing of the converted value is shared. An empty
// `target` is a property whose value object is still to be made: it gets what assigning into
// an empty value object gives. False, with `target` unchanged, when the creator gives no
// value. The creator's lexical-cast error and Assign's bad-cast error pass through.
bool AssignFieldText(CPropertyTypeCreator& creator, const std::string& text, std::shared_ptr<CPropertyValue>& target);

}  // namespace qel
