// Reads the four Phong terms of an appearance (ambient, diffuse and specular colour, shininess)
// for the fixed-function state, each under its own key or under the property a renaming names.
#pragma once

#include <memory>
#include <string>

#include <kernou/Color.h>
#include <kernou/Vec.h>

#include "VernithExport.h"

namespace qel {

class CAppearanceInstance;
class CPropertySet;

class VERNITH_API CPhongMaterialBindings {
public:
    // bindings maps a term name ("ambient_color", "diffuse_color", "specular_color",
    // "shininess") to the id of the property that holds it; it may be empty. Neither is
    // copied: the binding set is shared, the instance must outlive the bindings.
    CPhongMaterialBindings(const std::shared_ptr<CPropertySet>& bindings, const CAppearanceInstance* instance);

    // The colour terms: the instance's CVec4<float> converted with MakeColor; (0, 0, 0, 0)
    // when the property is absent. Another payload type raises boost::bad_any_cast.
    CColor GetAmbientColor() const;
    CColor GetDiffuseColor() const;
    CColor GetSpecularColor() const;
    // The float as stored, not scaled; 0 when absent.
    float GetShininess() const;

    // A colour of 0..1 components as four bytes: each component times 255, truncated toward
    // zero and held to 0..255 (NaN gives 0). So 1.0 gives 255 and 0.5 gives 127.
    static CColor MakeColor(const CVec4<float>& color);

protected:
    // The non-empty text the binding set holds under term; otherwise term itself.
    std::string FindId(const std::string& term) const;

private:
    CColor ReadColor(const std::string& term) const;

    std::shared_ptr<CPropertySet> m_bindings;
    const CAppearanceInstance* m_pInstance;
};

}  // namespace qel
