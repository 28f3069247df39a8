// Turns the appearance properties that a template binds to shader uniforms into uniforms of
// the rendering core, one per bound property found, and hands each to a callback.
#pragma once

#include <functional>
#include <memory>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CPropertySet;
class CShaderUniform;

class VERNITH_API CUniformBindings {
public:
    // Each entry of the binding set binds a property path (the key) to a uniform name (a text
    // value). A path is a property key, or "head:tail" for the property tail of the texture
    // appearance held under head (split at the first ":"). The set may be empty; it is shared.
    explicit CUniformBindings(const std::shared_ptr<CPropertySet>& bindings);
    // Copies share the binding set.
    CUniformBindings(const CUniformBindings& other) = default;
    CUniformBindings& operator=(const CUniformBindings& other) = default;
    virtual ~CUniformBindings();

    // Calls visit once per bound property of the instance that exists and has a uniform form,
    // in byte order of the paths. The uniform lives only as long as the call unless the
    // callee takes a reference of its own (CStateSet::AddUniform does). Nothing happens
    // without a binding set or an instance. A head that is not a texture appearance, or a
    // uniform name that is not text, raises boost::bad_any_cast.
    void VisitUniforms(const CAppearanceInstance* instance, const std::function<void(CShaderUniform*)>& visit);

private:
    std::shared_ptr<CPropertySet> m_bindings;
};

}  // namespace qel
