#include "CPropertyTypeTrait.h"

#include <atomic>
#include <unordered_map>
#include <utility>

#include <kernou/Matrix.h>
#include <kernou/Vec.h>
#include <tavrel/ShaderUniform.h>

#include "model/TextForms.h"

namespace qel {

namespace {

// Each of the type's names gets a creator object of its own, also where names share a
// payload type.
template <class T>
void RegisterTypeNames(CPropertyTypeTrait::CreatorMap& creators) {
    for (const char* name : TTextForm<T>::typeNames)
        creators[name] = std::make_shared<TPropertyTypeCreator<T>>();
}

// A new uniform when the payload is exactly a T, else null.
template <class T>
CShaderUniform* UniformIf(const CPropertyValue& value, const std::string& name) {
    // The match is exact, with no conversion: an int 3 is not taken as the float 3.0.
    if (value.GetType() != typeid(T)) return nullptr;
    return new CShaderUniform(name, value.GetValue<T>());
}

template <class T>
void AddTextFormReaders(std::unordered_map<std::string, TextFormReader>& readers) {
    for (const char* name : TTextForm<T>::typeNames) readers[name] = &CPropertyValue::FromString<T>;
}

// Counts the changes of any registry's entries (the moves and assignments), so that what
// was found in the registry can be known to still hold without asking it again.
std::atomic<std::uint64_t> g_registryChanges{0};

void NoteRegistryChange() {
    g_registryChanges.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

std::uint64_t TypeRegistryChanges() {
    return g_registryChanges.load(std::memory_order_relaxed);
}

TextFormReader FindTextFormReader(const std::string& typeName) {
    // The names and types of the registry's creators, from the same list.
    static const std::unordered_map<std::string, TextFormReader> readers = [] {
        std::unordered_map<std::string, TextFormReader> table;
#define VERNITH_ADD_TEXT_FORM_READERS(T) AddTextFormReaders<T>(table);
        VERNITH_TEXT_FORM_TYPES(VERNITH_ADD_TEXT_FORM_READERS)
#undef VERNITH_ADD_TEXT_FORM_READERS
        return table;
    }();
    const auto found = readers.find(typeName);
    if (found == readers.end()) return nullptr;
    // The registry is asked as well, so a name whose creator a host has taken out of it
    // (by moving from the registry) has no reader either.
    return CPropertyTypeTrait::Instance().FindTypeCreator(typeName) ? found->second : nullptr;
}

CPropertyTypeTrait::CPropertyTypeTrait() {
    // The type names of every payload type that has a text form: thirteen names in all.
#define VERNITH_REGISTER_TEXT_FORM(T) RegisterTypeNames<T>(m_creators);
    VERNITH_TEXT_FORM_TYPES(VERNITH_REGISTER_TEXT_FORM)
#undef VERNITH_REGISTER_TEXT_FORM
}

// The copied table holds the same shared pointers, so both registries share their creator objects.
CPropertyTypeTrait::CPropertyTypeTrait(const CPropertyTypeTrait& other) = default;

CPropertyTypeTrait::CPropertyTypeTrait(CPropertyTypeTrait&& other) : m_creators(std::move(other.m_creators)) {
    other.m_creators.clear();
    NoteRegistryChange();
}

CPropertyTypeTrait::~CPropertyTypeTrait() = default;

CPropertyTypeTrait& CPropertyTypeTrait::operator=(const CPropertyTypeTrait& other) {
    m_creators = other.m_creators;
    NoteRegistryChange();
    return *this;
}

CPropertyTypeTrait& CPropertyTypeTrait::operator=(CPropertyTypeTrait&& other) {
    if (this != &other) {
        m_creators = std::move(other.m_creators);
        other.m_creators.clear();
        NoteRegistryChange();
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
