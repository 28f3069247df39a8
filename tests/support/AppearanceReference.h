// The appearance reader's steps done one after the other, as plainly as they are described:
// the template's defaults, a property set of the JSON's texts, and that set applied. Tests
// and fuzz targets compare the reader with it; Outcome() puts either result, or the error
// it raised, into one comparable text.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <bson/bson.h>

#include <kernou/Matrix.h>
#include <kernou/Vec.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CPropertySet.h"
#include "CPropertyValue.h"
#include "persistence/AppearanceInstanceUpdater.h"

namespace qel {
namespace reference {

inline std::shared_ptr<CAppearanceInstance> AppearanceFromJson(CAppearanceLibraryManager& manager,
                                                               const bson::BSONObj& object) {
    if (!object.hasField("template") || !object.hasField("id")) return nullptr;
    const auto appearanceTemplate = manager.FindTemplate(object.getStringField("template"));
    if (!appearanceTemplate) return nullptr;
    std::shared_ptr<CAppearanceInstance> instance =
        manager.CreateAppearanceInstance(appearanceTemplate, object.getStringField("id"));
    if (!instance) return nullptr;
    auto fields = std::make_shared<CPropertySet>();
    if (!fields->FromJson(object)) return nullptr;
    CAppearanceInstanceUpdater(&manager).ApplyPropertySet(fields, instance);
    return instance;
}

// The payload's type and text form; textures are described recursively.
inline void DescribeValue(std::ostream& out, const CPropertyValue& value);

inline void Describe(std::ostream& out, const CAppearanceInstance& instance) {
    out << "{id=" << instance.GetId() << " category=" << instance.GetCategory();
    for (const auto& entry : instance) {
        out << "; " << entry.first << ":";
        DescribeValue(out, *entry.second);
    }
    out << "}";
}

template <class T>
bool DescribeAs(std::ostream& out, const CPropertyValue& value, const char* name) {
    if (value.GetType() != typeid(T)) return false;
    CPropertyValue copy(value);
    out << name << "=" << copy.ToString<T>();
    return true;
}

inline void DescribeValue(std::ostream& out, const CPropertyValue& value) {
    using InstancePtr = std::shared_ptr<CAppearanceInstance>;
    if (value.GetType() == typeid(InstancePtr)) {
        const InstancePtr texture = value.GetValue<InstancePtr>();
        if (texture)
            Describe(out, *texture);
        else
            out << "texture=null";
        return;
    }
    if (DescribeAs<std::string>(out, value, "string") || DescribeAs<int>(out, value, "int") ||
        DescribeAs<float>(out, value, "float") || DescribeAs<bool>(out, value, "bool") ||
        DescribeAs<CVec2<float>>(out, value, "vec2") || DescribeAs<CVec3<float>>(out, value, "vec3") ||
        DescribeAs<CVec4<float>>(out, value, "vec4") || DescribeAs<CMatrix3<float>>(out, value, "mat3") ||
        DescribeAs<CMatrix4<float>>(out, value, "mat4"))
        return;
    out << "other:" << value.GetType().name();
}

inline std::string Describe(const std::shared_ptr<CAppearanceInstance>& instance) {
    if (!instance) return "none";
    std::ostringstream out;
    Describe(out, *instance);
    return out.str();
}

// The description of what the reading gives, or the name of the error it raises.
template <class Read>
std::string Outcome(Read read) {
    try {
        return Describe(read());
    } catch (const boost::bad_any_cast&) {
        return "raised bad_any_cast";
    } catch (const boost::bad_lexical_cast&) {
        return "raised bad_lexical_cast";
    } catch (const bson::assertion& error) {
        return "raised bson::assertion " + std::to_string(error.getCode());
    }
}

}  // namespace reference
}  // namespace qel
