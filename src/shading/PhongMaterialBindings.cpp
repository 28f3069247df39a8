/*
 * Reads the Phong colours and shininess of an appearance instance through an optional set of
 * bindings. Each getter passes its term to FindId, which turns it into the id of the instance's
 * own property, and the value found there is returned, colours being converted to bytes first. The
 * instance is held by plain pointer and must outlive this object.
 */
#include "CPhongMaterialBindings.h"

#include "CAppearanceInstance.h"
#include "CPropertySet.h"
#include "MaterialKeys.h"

namespace qel {

namespace {

// One component on the byte scale. Out-of-range values are held at the ends rather than
// wrapped, so an over-bright 1.2 stays white instead of turning dark.
unsigned char ComponentByte(float component) {
    const float scaled = component * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled >= 255.0f) return 255;
    // Here the value lies strictly between 0 and 255, so the cast is defined and drops the
    // fraction: 0.5 gives 127.5 and then 127.
    return static_cast<unsigned char>(static_cast<int>(scaled));
}

}  // namespace

CPhongMaterialBindings::CPhongMaterialBindings(const std::shared_ptr<CPropertySet>& bindings,
                                               const CAppearanceInstance* instance)
    : m_bindings(bindings), m_pInstance(instance) {}

CColor CPhongMaterialBindings::MakeColor(const CVec4<float>& color) {
    return CColor(ComponentByte(color.x), ComponentByte(color.y), ComponentByte(color.z), ComponentByte(color.w));
}

// A term without bindings, or with an empty binding, stands for itself, so an instance that uses
// the standard names needs no bindings.
std::string CPhongMaterialBindings::FindId(const std::string& term) const {
    if (!m_bindings) return term;
    const std::string id = m_bindings->GetPropertyValue<std::string>(term);
    return id.empty() ? term : id;
}

CColor CPhongMaterialBindings::ReadColor(const std::string& term) const {
    if (!m_pInstance) return MakeColor(CVec4<float>());
    return MakeColor(m_pInstance->GetPropertyValue<CVec4<float>>(FindId(term)));
}

CColor CPhongMaterialBindings::GetAmbientColor() const {
    return ReadColor(PROP_AMBIENT_COLOR);
}

CColor CPhongMaterialBindings::GetDiffuseColor() const {
    return ReadColor(PROP_DIFFUSE_COLOR);
}

CColor CPhongMaterialBindings::GetSpecularColor() const {
    return ReadColor(PROP_SPECULAR_COLOR);
}

float CPhongMaterialBindings::GetShininess() const {
    if (!m_pInstance) return 0.0f;
    // Unlike the colours, the number is passed on unscaled and unclamped.
    return m_pInstance->GetPropertyValue<float>(FindId(PROP_SHININESS));
}

}  // namespace qel
