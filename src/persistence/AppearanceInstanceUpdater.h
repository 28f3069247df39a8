// Copies the values of a parsed property set into an existing appearance instance through
// the text forms of the instance's template; used when an appearance is read and when an
// edit message is applied.
#pragma once

#include <memory>

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CPropertySet;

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

}  // namespace qel
