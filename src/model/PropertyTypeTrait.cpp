/*
 * Maps property type names to creators for the matching payload type, and turns property values
 * into shader uniforms. The two jobs are independent: lookup by name reads the table that the
 * constructor fills, while uniform creation goes by the payload's runtime type and never consults
 * that table. A name can therefore have a creator whose values give no uniform, as "uri" does with
 * its string payload.
 */
#include "CPropertyTypeTrait.h"

#include <utility>

#include <kernou/Matrix.h>
#include <kernou/Vec.h>
#include <tavrel/ShaderUniform.h>

namespace qel {

namespace {

template <class T>
std::shared_ptr<CPropertyTypeCreator> NewCreator() {
    return std::make_shared<TPropertyTypeCreator<T>>();
}

// A new uniform when the payload is exactly a T, else null.
template <class T>
CShaderUniform* UniformIf(const CPropertyValue& value, const std::string& name) {
    // The match is exact, with no conversion: an int 3 is not taken as the float 3.0.
    if (value.GetType() != typeid(T)) return nullptr;
    return new CShaderUniform(name, value.GetValue<T>());
}

}  // namespace

CPropertyTypeTrait::CPropertyTypeTrait() {
    // Each name gets a creator object of its own, also where names share a payload type.
    m_creators["color4"] = NewCreator<CVec4<float>>();
    m_creators["color3"] = NewCreator<CVec3<float>>();
    m_creators["float"] = NewCreator<float>();
    m_creators["string"] = NewCreator<std::string>();
    m_creators["uri"] = NewCreator<std::string>();
    m_creators["enum"] = NewCreator<std::string>();
    m_creators["vec2"] = NewCreator<CVec2<float>>();
    m_creators["vec3"] = NewCreator<CVec3<float>>();
    m_creators["vec4"] = NewCreator<CVec4<float>>();
    m_creators["bool"] = NewCreator<bool>();
    m_creators["int"] = NewCreator<int>();
    m_creators["mat3"] = NewCreator<CMatrix3<float>>();
    m_creators["mat4"] = NewCreator<CMatrix4<float>>();
}

// The copied table holds the same shared pointers, so both registries share their creator objects.
CPropertyTypeTrait::CPropertyTypeTrait(const CPropertyTypeTrait& other) = default;

CPropertyTypeTrait::CPropertyTypeTrait(CPropertyTypeTrait&& other) : m_creators(std::move(other.m_creators)) {
    // A moved-from map has unspecified contents; clearing it makes lookups in the source reliably
    // find nothing.
    other.m_creators.clear();
}

CPropertyTypeTrait::~CPropertyTypeTrait() = default;

CPropertyTypeTrait& CPropertyTypeTrait::operator=(const CPropertyTypeTrait& other) = default;

CPropertyTypeTrait& CPropertyTypeTrait::operator=(CPropertyTypeTrait&& other) {
    // Without this check, a self-move would end with the clear below emptying the registry's own
    // table.
    if (this != &other) {
        m_creators = std::move(other.m_creators);
        other.m_creators.clear();
    }
    return *this;
}

CPropertyTypeTrait& CPropertyTypeTrait::Instance() {
    // Built on the first call; later calls return this same object, so changes through the
    // reference are seen by every user.
    static CPropertyTypeTrait registry;
    return registry;
}

std::shared_ptr<CPropertyTypeCreator> CPropertyTypeTrait::FindTypeCreator(const std::string& typeName) const {
    const auto found = m_creators.find(typeName);
    // An unknown name gives a null pointer, and the table gains no entry.
    return found == m_creators.end() ? std::shared_ptr<CPropertyTypeCreator>() : found->second;
}

CShaderUniform* CPropertyTypeTrait::CreateUniform(const std::shared_ptr<CPropertyValue>& value,
                                                  const std::string& name) {
    if (!value) return nullptr;
    // There is no integer uniform: an int payload, like texts, textures, sets and lists,
    // gives no uniform.
    if (CShaderUniform* uniform = UniformIf<CVec4<float>>(*value, name)) return uniform;
    if (CShaderUniform* uniform = UniformIf<CVec2<float>>(*value, name)) return uniform;
    if (CShaderUniform* uniform = UniformIf<float>(*value, name)) return uniform;
    if (CShaderUniform* uniform = UniformIf<bool>(*value, name)) return uniform;
    if (CShaderUniform* uniform = UniformIf<CMatrix3<float>>(*value, name)) return uniform;
    if (CShaderUniform* uniform = UniformIf<CMatrix4<float>>(*value, name)) return uniform;
    // A payload has one type, so at most one test matches and their order doesn't affect the
    // result.
    if (CShaderUniform* uniform = UniformIf<CVec3<float>>(*value, name)) return uniform;
    return nullptr;
}

}  // namespace qel
