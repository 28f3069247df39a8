// The process-wide store of shader program parts, filed by language name ("GLSL", "HLSL")
// and identifier; filled at start-up and read by the program assembly and translation.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "VernithExport.h"

namespace qel {

class CShaderProgramPart;

class VERNITH_API CShaderProgramPartManager {
public:
    using PartMap = std::map<std::string, std::shared_ptr<CShaderProgramPart>>;
    using LanguageMap = std::map<std::string, PartMap>;

    // The one store of the process, made on first use.
    static CShaderProgramPartManager& Instance();

    // Copies share the parts.
    CShaderProgramPartManager(const CShaderProgramPartManager& other);
    CShaderProgramPartManager& operator=(const CShaderProgramPartManager& other);
    ~CShaderProgramPartManager();

    // Files the part under its own language name and the given name, replacing a part filed
    // under the same two keys. An empty pointer is ignored.
    void AddPart(const std::string& name, const std::shared_ptr<CShaderProgramPart>& part);
    // The part filed under (implementation, name), both compared exactly; empty when absent.
    std::shared_ptr<CShaderProgramPart> FindPart(const std::string& name, const std::string& implementation) const;

protected:
    CShaderProgramPartManager();

private:
    LanguageMap m_parts;
};

}  // namespace qel
