/*
 * Turns a table of bindings into shader uniforms for one appearance instance: each key is the path
 * of a property, each value the text its uniform is created with. VisitUniforms builds the
 * uniforms one at a time and hands each to the callback, passing over paths that lead to no value.
 */
#include "CUniformBindings.h"

#include <string>

#include <kernou/Referenced.h>
#include <tavrel/ShaderUniform.h>

#include "CAppearanceInstance.h"
#include "CPropertySet.h"
#include "CPropertyTypeTrait.h"

namespace qel {

CUniformBindings::CUniformBindings(const std::shared_ptr<CPropertySet>& bindings) : m_bindings(bindings) {}

CUniformBindings::~CUniformBindings() = default;

void CUniformBindings::VisitUniforms(const CAppearanceInstance* instance,
                                     const std::function<void(CShaderUniform*)>& visit) {
    if (!m_bindings || !instance) return;
    for (const auto& binding : *m_bindings) {
        const std::string& path = binding.first;
        std::shared_ptr<CPropertyValue> value;
        const std::string::size_type colon = path.find(':');
        // For "a:b:c" the nested instance is property "a" and the key sought in it is "b:c".
        if (colon != std::string::npos) {
            // One level of nesting only: everything after the first ":" is one key.
            const auto nested = instance->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>(path.substr(0, colon));
            if (nested) value = nested->FindProperty(path.substr(colon + 1));
        } else {
            value = instance->FindProperty(path);
        }
        if (!value) continue;

        // This reference ends with the loop pass, so a visitor that keeps the uniform must take
        // its own.
        const CRefPtr<CShaderUniform> uniform =
            CPropertyTypeTrait::CreateUniform(value, binding.second->GetValue<std::string>());
        if (!uniform) continue;  // a payload without a uniform form
        visit(uniform.get());
    }
}

}  // namespace qel
