/*
 * Holds shared appearance instances under their ids, together with the library's own name and id.
 * Copying a library copies the pointers, so both libraries then refer to the same instances.
 */
#include "CAppearanceLibrary.h"

#include "CAppearanceInstance.h"

namespace qel {

CAppearanceLibrary::CAppearanceLibrary() = default;

CAppearanceLibrary::CAppearanceLibrary(const CAppearanceLibrary& other) = default;

CAppearanceLibrary& CAppearanceLibrary::operator=(const CAppearanceLibrary& other) {
    if (this != &other) {
        m_instances = other.m_instances;
        m_name = other.m_name;
        m_id = other.m_id;
    }
    return *this;
}

CAppearanceLibrary::~CAppearanceLibrary() = default;

bool CAppearanceLibrary::AddInstance(const std::shared_ptr<CAppearanceInstance>& instance) {
    if (!instance) return false;
    // The key is the id at the time of adding: a later SetId on the instance does not move it. An
    // id that is already taken keeps its first instance, and the result is false.
    return m_instances.emplace(instance->GetId(), instance).second;
}

bool CAppearanceLibrary::DeleteInstance(const std::string& id) {
    // Only the library's share is given up; the instance lives on while another holder has a
    // pointer to it.
    return m_instances.erase(id) > 0;
}

std::shared_ptr<CAppearanceInstance> CAppearanceLibrary::FindInstance(const std::string& id) const {
    const auto found = m_instances.find(id);
    return found == m_instances.end() ? std::shared_ptr<CAppearanceInstance>() : found->second;
}

bool CAppearanceLibrary::ClearInstances() {
    m_instances.clear();
    return true;
}

int CAppearanceLibrary::count() const {
    return static_cast<int>(m_instances.size());
}

CAppearanceLibrary::const_iterator CAppearanceLibrary::begin() const {
    return m_instances.begin();
}

CAppearanceLibrary::const_iterator CAppearanceLibrary::end() const {
    return m_instances.end();
}

const std::string& CAppearanceLibrary::GetName() const {
    return m_name;
}

void CAppearanceLibrary::SetName(const std::string& name) {
    m_name = name;
}

const std::string& CAppearanceLibrary::GetId() const {
    return m_id;
}

void CAppearanceLibrary::SetId(const std::string& id) {
    m_id = id;
}

}  // namespace qel
