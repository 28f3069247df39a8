// A named collection of appearance instances keyed by their identifiers: the system,
// lighting and user libraries, and what library files and folders are read into.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;

class VERNITH_API CAppearanceLibrary {
public:
    using InstanceMap = std::map<std::string, std::shared_ptr<CAppearanceInstance>>;
    using const_iterator = InstanceMap::const_iterator;

    CAppearanceLibrary();
    // Copies share the instances; nothing is cloned.
    CAppearanceLibrary(const CAppearanceLibrary& other);
    CAppearanceLibrary& operator=(const CAppearanceLibrary& other);
    virtual ~CAppearanceLibrary();

    // Stores the instance under its identifier as it is now. False, with nothing changed,
    // for an empty pointer or an identifier already held (the held instance stays).
    bool AddInstance(const std::shared_ptr<CAppearanceInstance>& instance);
    // False when no instance has that identifier.
    bool DeleteInstance(const std::string& id);
    // The stored instance, or an empty pointer.
    std::shared_ptr<CAppearanceInstance> FindInstance(const std::string& id) const;
    // Removes every instance; always true.
    bool ClearInstances();
    int count() const;

    // (identifier, instance) pairs in byte order of the identifiers.
    const_iterator begin() const;
    const_iterator end() const;

    const std::string& GetName() const;
    void SetName(const std::string& name);
    const std::string& GetId() const;
    void SetId(const std::string& id);

private:
    InstanceMap m_instances;
    std::string m_name;
    std::string m_id;
};

}  // namespace qel
