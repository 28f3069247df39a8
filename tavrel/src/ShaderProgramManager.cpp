/*
 * Caches shader programs and shaders by name in two separate maps, both guarded by one mutex.
 * Lookups return plain pointers backed by the cache's reference, so a caller that must outlast
 * Clear needs a reference of its own.
 */
#include "tavrel/ShaderProgramManager.h"

#include <utility>

namespace qel {

CShaderProgramManager* CShaderProgramManager::GetInstance() {
    static CShaderProgramManager instance;
    return &instance;
}

CShaderProgramManager::CShaderProgramManager() = default;

CShaderProgramManager::~CShaderProgramManager() = default;

CShaderProgram* CShaderProgramManager::GetOrCreate(const std::wstring& name, int language) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Indexing inserts an empty slot for a new name, which the next line fills. The language
    // counts only then; a cached program keeps its first one.
    CRefPtr<CShaderProgram>& slot = m_programs[name];
    if (!slot) slot = new CShaderProgram(name, language);
    return slot.get();
}

CShader* CShaderProgramManager::GetOrCreateShader(const std::wstring& name, CShader::EnShaderType type,
                                                  int language) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_shaders.find(name);
    // A name belongs to one shader type: asking for a cached vertex shader as a fragment shader
    // gives null, not a second shader.
    if (found != m_shaders.end())
        return found->second->GetType() == type ? found->second.get() : nullptr;
    CRefPtr<CShader>& slot = m_shaders[name];
    slot = new CShader(name, type, language);
    return slot.get();
}

CShaderProgram* CShaderProgramManager::FindProgram(const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_programs.find(name);
    return found == m_programs.end() ? nullptr : found->second.get();
}

CShader* CShaderProgramManager::FindShader(const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_shaders.find(name);
    return found == m_shaders.end() ? nullptr : found->second.get();
}

std::size_t CShaderProgramManager::GetProgramCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_programs.size();
}

std::size_t CShaderProgramManager::GetShaderCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shaders.size();
}

void CShaderProgramManager::Clear() {
    // The entries move into these locals, which are destroyed after the inner block has released
    // the mutex, so destructors run without the lock.
    std::map<std::wstring, CRefPtr<CShaderProgram>> programs;
    std::map<std::wstring, CRefPtr<CShader>> shaders;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        programs.swap(m_programs);
        shaders.swap(m_shaders);
    }
}

}  // namespace qel
