// The store of editing-form descriptions, keyed by identifier (the file name); the library
// manager fills it from the schemas folder at start-up.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CAppearanceUI;

class VERNITH_API CAppearanceUIManager {
public:
    CAppearanceUIManager();
    // Copies share the descriptions.
    CAppearanceUIManager(const CAppearanceUIManager& other);
    CAppearanceUIManager& operator=(const CAppearanceUIManager& other);
    ~CAppearanceUIManager();

    // Stores the description under its GetId(), replacing one stored under the same
    // identifier. An empty pointer stores nothing.
    void Add(const std::shared_ptr<CAppearanceUI>& ui);
    // The stored description, or an empty pointer; exact, case-sensitive match.
    std::shared_ptr<CAppearanceUI> Find(const std::string& id) const;
    // Reads the file at the narrow path and stores it under the identifier, replacing one
    // stored before. False, with nothing stored, when the file cannot be opened or its object
    // has no "title"; JSON that does not parse raises the JSON reader's error.
    bool LoadFromFile(const std::string& path, const std::string& id);

private:
    // The manager tells the forms its start-up stored from those the host added.
    friend class CAppearanceLibraryManager;

    std::map<std::string, std::shared_ptr<CAppearanceUI>> m_uis;
};

}  // namespace qel
