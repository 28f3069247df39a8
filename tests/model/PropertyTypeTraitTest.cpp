/*
 * Checks a shared registry that maps type names such as "color4" to creator objects, and the step
 * from a property value to a shader uniform. A creator turns text into a value of its payload type
 * and writes such a value back as text; a table-driven test follows that round trip for each name.
 * CreateUniform is given no type name and goes by the payload of the value, so the last test feeds
 * it payloads of many kinds and inspects what comes back.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/lexical_cast.hpp>
#include <gtest/gtest.h>

#include <kernou/Referenced.h>
#include <tavrel/ShaderUniform.h>

#include "CAppearanceInstance.h"
#include "CPropertySet.h"
#include "CPropertyTypeTrait.h"

namespace qel {
namespace {

// The thirteen names the registry must know. The move test also uses the list to see that a
// moved-from registry has lost all of them.
const char* const kTypeNames[] = {"color4", "color3", "float", "string", "uri",  "enum", "vec2",
                                  "vec3",   "vec4",   "bool",  "int",    "mat3", "mat4"};

TEST(PropertyTypeTraitTest, ThirteenNamesFoundExactly) {
    const CPropertyTypeTrait& registry = CPropertyTypeTrait::Instance();
    EXPECT_EQ(&registry, &CPropertyTypeTrait::Instance());
    for (const char* name : kTypeNames) EXPECT_NE(registry.FindTypeCreator(name), nullptr) << name;
    // Lookup is exact in case and spaces, and an unknown name gives a null pointer, so callers
    // must check the result before use.
    for (const char* name : {"Float", "Color4", "color", "float ", " float", ""})
        EXPECT_EQ(registry.FindTypeCreator(name), nullptr) << '"' << name << '"';
    // Names of one payload type still have creator objects of their own.
    EXPECT_NE(registry.FindTypeCreator("uri"), registry.FindTypeCreator("string"));
    EXPECT_NE(registry.FindTypeCreator("color4"), registry.FindTypeCreator("vec4"));
}

// One row per type name. textBack is separate from text because writing normalises: "+007" comes
// back as "7".
struct CreatorCase {
    const char* typeName;
    const char* text;
    const std::type_info& payload;
    const char* textBack;
};

TEST(PropertyTypeTraitTest, CreatorsReadAndWriteTheirPayloadType) {
    // Text and payload can differ in size: "color3" reads "1,0,0,1" into three components, so the
    // fourth number is lost and "1,0,0" comes back. A single float is written with up to nine
    // significant digits, which turns 0.1 into "0.100000001".
    const CreatorCase cases[] = {
        {"color4", "1,0,0,1", typeid(CVec4<float>), "1,0,0,1"},
        {"vec4", "0.5, 0.5 ,0.5,1", typeid(CVec4<float>), "0.5,0.5,0.5,1"},
        {"color3", "1,0,0,1", typeid(CVec3<float>), "1,0,0"},
        {"vec3", "1;2;3", typeid(CVec3<float>), "1,2,3"},
        {"vec2", "2,0.25", typeid(CVec2<float>), "2,0.25"},
        {"float", "0.1", typeid(float), "0.100000001"},
        {"int", "+007", typeid(int), "7"},
        {"bool", "+1", typeid(bool), "1"},
        {"string", " a b ", typeid(std::string), " a b "},
        {"uri", "wood.png", typeid(std::string), "wood.png"},
        {"enum", "", typeid(std::string), ""},
        {"mat3", "2,0,0,0,2,0,0,0,2", typeid(CMatrix3<float>), "2,0,0,0,2,0,0,0,2"},
        {"mat4", "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1", typeid(CMatrix4<float>),
         "1\t0\t0\t0\n0\t1\t0\t0\n0\t0\t1\t0\n5\t6\t7\t1\n"},
    };
    for (const CreatorCase& c : cases) {
        SCOPED_TRACE(c.typeName);
        const auto creator = CPropertyTypeTrait::Instance().FindTypeCreator(c.typeName);
        ASSERT_NE(creator, nullptr);
        const std::shared_ptr<CPropertyValue> value = creator->FromString(c.text);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetType(), c.payload);
        EXPECT_EQ(creator->ToString(value), c.textBack);
    }
}

TEST(PropertyTypeTraitTest, CreatorErrorsPassThrough) {
    const CPropertyTypeTrait& registry = CPropertyTypeTrait::Instance();
    // Leftover text is not ignored here: "1.5" is refused as a whole rather than read as 1, and
    // "0,5" is not read as 0.
    EXPECT_THROW(registry.FindTypeCreator("int")->FromString("1.5"), boost::bad_lexical_cast);
    EXPECT_THROW(registry.FindTypeCreator("float")->FromString("0,5"), boost::bad_lexical_cast);
    EXPECT_THROW(registry.FindTypeCreator("bool")->FromString("true"), boost::bad_lexical_cast);
    EXPECT_THROW(registry.FindTypeCreator("mat4")->FromString("1 2 3"), boost::bad_lexical_cast);
    // A "color3" creator writes only three-component values.
    EXPECT_THROW(registry.FindTypeCreator("color3")->ToString(CPropertyValue::Create(CVec4<float>(1, 0, 0, 1))),
                 boost::bad_any_cast);
    EXPECT_THROW(registry.FindTypeCreator("float")->ToString(CPropertyValue::Create(std::string("0.5"))),
                 boost::bad_any_cast);
}

TEST(PropertyTypeTraitTest, CopiesShareCreatorsAndMovesEmptyTheSource) {
    CPropertyTypeTrait copy(CPropertyTypeTrait::Instance());
    // Equal pointers show that copying a registry duplicates its entries but not the creators
    // behind them.
    EXPECT_EQ(copy.FindTypeCreator("float"), CPropertyTypeTrait::Instance().FindTypeCreator("float"));

    CPropertyTypeTrait moved(std::move(copy));
    EXPECT_NE(moved.FindTypeCreator("mat4"), nullptr);
    // A moved-from registry can still be queried and answers null for each of the names.
    for (const char* name : kTypeNames) EXPECT_EQ(copy.FindTypeCreator(name), nullptr) << name;

    copy = std::move(moved);
    EXPECT_NE(copy.FindTypeCreator("mat4"), nullptr);
    EXPECT_EQ(moved.FindTypeCreator("mat4"), nullptr);

    CPropertyTypeTrait& self = copy;
    // Going through a reference passes the object to itself. Both the copy and the move must keep
    // the entries; emptying the source, as a move between two registries does, would empty the
    // target too.
    copy = self;
    copy = std::move(self);
    EXPECT_NE(copy.FindTypeCreator("int"), nullptr);
    // The registry of the process stays whole whatever its copies go through.
    EXPECT_NE(CPropertyTypeTrait::Instance().FindTypeCreator("int"), nullptr);
}

struct UniformCase {
    const char* label;
    std::shared_ptr<CPropertyValue> value;
    // Checks the uniform made; empty when no uniform must be made.
    std::function<void(const CShaderUniform&)> check;
};

// Seven payload types give a uniform. An int does not, although it is a number, and neither do
// texts, shared objects, lists, an empty payload or a null pointer.
TEST(PropertyTypeTraitTest, CreateUniformForExactlyTheNumericPayloads) {
    // One element set off the diagonal makes each matrix differ from its default and from its
    // transpose: index 7 would land at 5 in a 3 by 3 matrix, and 12 at 3 in a 4 by 4 one.
    CMatrix3<float> mat3;
    mat3[7] = 4.0f;
    CMatrix4<float> mat4;
    mat4[12] = 3.0f;
    const UniformCase cases[] = {
        {"vec4", CPropertyValue::Create(CVec4<float>(1, 2, 3, 4)),
         [](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_VEC4);
             EXPECT_EQ(u.GetVec4(), CVec4<float>(1, 2, 3, 4));
         }},
        {"vec2", CPropertyValue::Create(CVec2<float>(1, 2)),
         [](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_VEC2);
             EXPECT_EQ(u.GetVec2(), CVec2<float>(1, 2));
         }},
        {"vec3", CPropertyValue::Create(CVec3<float>(1, 2, 3)),
         [](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_VEC3);
             EXPECT_EQ(u.GetVec3(), CVec3<float>(1, 2, 3));
         }},
        {"float", CPropertyValue::Create(0.5f),
         [](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_FLOAT);
             EXPECT_EQ(u.GetFloat(), 0.5f);
         }},
        {"bool", CPropertyValue::Create(true),
         [](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_BOOL);
             EXPECT_TRUE(u.GetBool());
         }},
        {"mat3", CPropertyValue::Create(mat3),
         [mat3](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_MATRIX3);
             EXPECT_EQ(u.GetMatrix3(), mat3);
         }},
        {"mat4", CPropertyValue::Create(mat4),
         [mat4](const CShaderUniform& u) {
             EXPECT_EQ(u.GetType(), CShaderUniform::UNIFORM_MATRIX4);
             EXPECT_EQ(u.GetMatrix4(), mat4);
         }},
        {"int", CPropertyValue::Create(3), nullptr},
        {"text", CPropertyValue::Create("0.5"), nullptr},
        {"texture", CPropertyValue::Create(std::make_shared<CAppearanceInstance>("t", "Generic")), nullptr},
        {"set", CPropertyValue::Create(std::make_shared<CPropertySet>()), nullptr},
        {"text list", CPropertyValue::Create(std::vector<std::string>{"a"}), nullptr},
        {"set list", CPropertyValue::Create(std::vector<std::shared_ptr<CPropertySet>>{}), nullptr},
        {"empty payload", std::make_shared<CPropertyValue>(), nullptr},
        {"empty pointer", nullptr, nullptr},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.label);
        CShaderUniform* made = CPropertyTypeTrait::CreateUniform(c.value, "u_value");
        // A row without a check function expects no uniform, and the rest of the loop body would
        // dereference the null result.
        if (!c.check) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetRefCount(), 0);  // the caller takes the first reference
        // Wrapped after the count was read, since taking the reference would change the 0 tested
        // above.
        const CRefPtr<CShaderUniform> uniform(made);
        EXPECT_EQ(uniform->GetName(), "u_value");
        EXPECT_FALSE(uniform->IsAutoLink());
        c.check(*uniform);
    }
}

}  // namespace
}  // namespace qel
