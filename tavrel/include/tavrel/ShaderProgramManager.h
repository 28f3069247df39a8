// The process-wide cache of shader programs and shaders by name, so that every distinct
// program is built once.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "kernou/Referenced.h"
#include "tavrel/Shader.h"
#include "tavrel/ShaderProgram.h"
#include "tavrel/TavrelExport.h"

namespace qel {

class TAVREL_API CShaderProgramManager {
public:
    static CShaderProgramManager* GetInstance();

    // The program of the name, made without shaders on first use; never null. The cache
    // keeps a reference on it. language applies to a program made by this call.
    CShaderProgram* GetOrCreate(const std::wstring& name, int language);
    // The shader of the name, made on first use with the stage and language. Null when a
    // shader of that name exists for the other stage.
    CShader* GetOrCreateShader(const std::wstring& name, CShader::EnShaderType type, int language);

    // Cached objects by name, or null.
    CShaderProgram* FindProgram(const std::wstring& name) const;
    CShader* FindShader(const std::wstring& name) const;
    std::size_t GetProgramCount() const;
    std::size_t GetShaderCount() const;
    // Drops the cache's references on every program and shader.
    void Clear();

    CShaderProgramManager(const CShaderProgramManager&) = delete;
    CShaderProgramManager& operator=(const CShaderProgramManager&) = delete;

private:
    CShaderProgramManager();
    ~CShaderProgramManager();

    mutable std::mutex m_mutex;
    std::map<std::wstring, CRefPtr<CShaderProgram>> m_programs;
    std::map<std::wstring, CRefPtr<CShader>> m_shaders;
};

}  // namespace qel
