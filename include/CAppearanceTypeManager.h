// The process-wide registry of appearance types by name; it finds the type of an appearance
// by the appearance's category and dispatches translations and previews to it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CAppearanceLibraryManager;
class CAppearancePreviewer;
class CAppearanceTranslator;
class CAppearanceType;

class VERNITH_API CAppearanceTypeManager {
public:
    // The one registry, made on first use (safe against concurrent first callers).
    static CAppearanceTypeManager& Instance();

    CAppearanceTypeManager(const CAppearanceTypeManager& other);
    CAppearanceTypeManager& operator=(const CAppearanceTypeManager& other);
    ~CAppearanceTypeManager();

    // Stores the type under its name; false, with nothing changed, when the name is taken
    // or the pointer is empty. The first type of a name stays for the life of the process.
    bool RegisterType(const std::shared_ptr<CAppearanceType>& type);
    // The type of exactly that name, or an empty pointer.
    std::shared_ptr<CAppearanceType> FindType(const std::string& name) const;

    // False when no type bears the instance's category, or for no translator or one over no
    // state set (nothing is touched then); else the type's result.
    bool Translate(const CAppearanceInstance& instance, const CAppearanceLibraryManager& manager,
                   CAppearanceTranslator* translator);
    bool Preview(const CAppearanceInstance& instance, const CAppearanceLibraryManager& manager,
                 CAppearancePreviewer* previewer);

protected:
    CAppearanceTypeManager();

private:
    std::map<std::string, std::shared_ptr<CAppearanceType>> m_types;
};

}  // namespace qel
