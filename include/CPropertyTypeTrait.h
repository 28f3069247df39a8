// The process-wide registry of property type names ("color4", "float", "bool" and ten more),
// each mapped to the creator of its text form; it also turns values into shader uniforms.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "CPropertyTypeCreator.h"
#include "CPropertyValue.h"
#include "VernithExport.h"

namespace qel {

class CShaderUniform;

class VERNITH_API CPropertyTypeTrait {
public:
    using CreatorMap = std::map<std::string, std::shared_ptr<CPropertyTypeCreator>>;

    // Copies share the creator objects.
    CPropertyTypeTrait(const CPropertyTypeTrait& other);
    // Takes over the other's entries; the other is left empty.
    CPropertyTypeTrait(CPropertyTypeTrait&& other);
    ~CPropertyTypeTrait();
    CPropertyTypeTrait& operator=(const CPropertyTypeTrait& other);
    CPropertyTypeTrait& operator=(CPropertyTypeTrait&& other);

    // The one registry of the process, built by the first call (safe against concurrent
    // first calls) and never changed afterwards.
    static CPropertyTypeTrait& Instance();

    // The creator registered under exactly that name (case-sensitive), or an empty pointer.
    std::shared_ptr<CPropertyTypeCreator> FindTypeCreator(const std::string& typeName) const;

    // A new uniform named `name` holding the value, for a float, bool, CVec2/3/4<float> or
    // CMatrix3/4<float> payload; null for any other payload, an empty value or an empty
    // pointer. The uniform has no reference yet: the caller takes the first one.
    static CShaderUniform* CreateUniform(const std::shared_ptr<CPropertyValue>& value, const std::string& name);

protected:
    // Registers the thirteen type names.
    CPropertyTypeTrait();

private:
    CreatorMap m_creators;
};

}  // namespace qel
