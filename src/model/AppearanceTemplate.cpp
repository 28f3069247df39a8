/*
 * Describes a kind of appearance as a property set that mixes texts, such as "category" and "ui",
 * with nested sets that define one property each or hold bindings. CreateTemplate fills a template
 * from a JSON file and CreateSimpleTemplate builds the "Simple" one in code; both give the same
 * shape, so the getters read either in the same way.
 */
#include "CAppearanceTemplate.h"

#include <bson/bson.h>

#include "MaterialKeys.h"
#include "model/FileText.h"

namespace qel {

CAppearanceTemplate::CAppearanceTemplate() = default;

CAppearanceTemplate::CAppearanceTemplate(const CAppearanceTemplate& other) = default;

CAppearanceTemplate& CAppearanceTemplate::operator=(const CAppearanceTemplate& other) = default;

CAppearanceTemplate::~CAppearanceTemplate() = default;

std::shared_ptr<CAppearanceTemplate> CAppearanceTemplate::CreateTemplate(const std::string& path) {
    std::string text;
    // An empty pointer stands for an unreadable file as well as for JSON without a category; only
    // a syntax error reaches the caller as an exception.
    if (!ReadFileText(path, text)) return std::shared_ptr<CAppearanceTemplate>();
    // A syntax error raises the reader's error; the caller decides what to do with it.
    const bson::BSONObj object = bson::fromjson(text);
    // Only the presence of the category matters here; its registration reads it as text.
    if (!object.hasField("category")) return std::shared_ptr<CAppearanceTemplate>();
    auto result = std::make_shared<CAppearanceTemplate>();
    if (!result->FromJson(object)) return std::shared_ptr<CAppearanceTemplate>();
    return result;
}

namespace {

// The default is passed as text because FromJson keeps scalars that way: a default_value of 25 in
// a file also becomes "25".
std::shared_ptr<CPropertySet> Definition(const char* type, const char* defaultValue) {
    auto definition = std::make_shared<CPropertySet>();
    definition->AddProperty("type", CPropertyValue::Create(type));
    definition->AddProperty("default_value", CPropertyValue::Create(defaultValue));
    return definition;
}

}  // namespace

std::shared_ptr<CAppearanceTemplate> CAppearanceTemplate::CreateSimpleTemplate() {
    auto simple = std::make_shared<CAppearanceTemplate>();
    simple->AddProperty("category", CPropertyValue::Create(CATEGORY_SIMPLE));
    simple->AddProperty("ui", CPropertyValue::Create("SimpleSchemaUI.json"));
    simple->AddProperty(PROP_AMBIENT_COLOR, CPropertyValue::Create(Definition("color4", "0.5,0.5,0.5,1")));
    simple->AddProperty(PROP_DIFFUSE_COLOR, CPropertyValue::Create(Definition("color4", "0.5,0.5,0.5,1")));
    simple->AddProperty(PROP_SPECULAR_COLOR, CPropertyValue::Create(Definition("color4", "0.5,0.5,0.5,1")));
    // Held in a variable because the range limits, again as text, go in beside the type and
    // default before the set is stored.
    std::shared_ptr<CPropertySet> shininess = Definition("float", "25");
    shininess->AddProperty("range_min", CPropertyValue::Create("0"));
    shininess->AddProperty("range_max", CPropertyValue::Create("100"));
    simple->AddProperty(PROP_SHININESS, CPropertyValue::Create(shininess));
    return simple;
}

std::string CAppearanceTemplate::GetAppearanceUI() const {
    return GetPropertyValue<std::string>("ui");
}

// CreateSimpleTemplate adds none of the three binding sets, so callers of these getters must
// expect a template without them.
std::shared_ptr<CPropertySet> CAppearanceTemplate::GetPhongMaterialBindings() const {
    return GetPropertyValue<std::shared_ptr<CPropertySet>>("phong_material_bindings");
}

std::shared_ptr<CPropertySet> CAppearanceTemplate::GetUniformBindingsVS() const {
    return GetPropertyValue<std::shared_ptr<CPropertySet>>("vs_uniform_bindings");
}

std::shared_ptr<CPropertySet> CAppearanceTemplate::GetUniformBindingsFS() const {
    return GetPropertyValue<std::shared_ptr<CPropertySet>>("fs_uniform_bindings");
}

std::string CAppearanceTemplate::GetPropertyType(const std::string& name) const {
    // The name must be that of a property definition: "shininess" in the simple template gives
    // "float", whereas "category" holds a text and not a set. Without a definition the type is
    // empty.
    const std::shared_ptr<CPropertySet> definition = GetPropertyValue<std::shared_ptr<CPropertySet>>(name);
    if (!definition) return std::string();
    return definition->GetPropertyValue<std::string>("type");
}

}  // namespace qel
