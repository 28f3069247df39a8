// A small host of the material library: prints property values in their text forms.
#include <iostream>
#include <string>

#include "CPropertySet.h"
#include "CPropertyValue.h"

#include <bson/bson.h>

int main() {
    using namespace qel;

    std::cout << "float 0.1        -> " << CPropertyValue(0.1f).ToString<float>() << "\n";
    std::cout << "color4           -> " << CPropertyValue(CVec4<float>(0.5f, 0.5f, 0.5f, 1)).ToString<CVec4<float>>()
              << "\n";
    std::cout << "vec4 from \"1,2\"  -> "
              << CPropertyValue::FromString<CVec4<float>>("1,2")->ToString<CVec4<float>>() << "\n";
    std::cout << "mat3 identity    -> " << CPropertyValue(CMatrix3<float>()).ToString<CMatrix3<float>>() << "\n";
    std::cout << "bool \"+0001\"     -> " << CPropertyValue::FromString<bool>("+0001")->ToString<bool>() << "\n";

    CPropertySet set;
    set.FromJson(bson::fromjson(R"({"name": "Red paint", "diffuse_color": "1,0,0,1", "tags": ["paint", "red"]})"));
    std::cout << "property set of " << set.GetCount() << " entries:";
    for (const auto& entry : set) std::cout << " " << entry.first;
    std::cout << "\n";
    return 0;
}
