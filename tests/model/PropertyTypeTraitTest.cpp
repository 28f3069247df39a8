/*
 * Checks what the property type registry promises: which names it knows, how the creator behind a
 * name turns text into a typed value and back, and which values become shader uniforms. The tests
 * fetch creators by name from the process-wide registry, run values through FromString and
 * ToString, and compare payload type, text and content. Float-based types share one set of awkward
 * floats, compared with an allowance for the digits their text form drops. Copying and moving a
 * registry is tested on copies, so the shared one stays intact.
 */
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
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

// The order counts: EveryTypeReadsBackWhatItWrites pairs its case k with name k here, so a name
// added or moved needs its case at the same position.
const char* const kTypeNames[] = {"color4", "color3", "float", "string", "uri",  "enum", "vec2",
                                  "vec3",   "vec4",   "bool",  "int",    "mat3", "mat4"};

// Lookup is by the whole name, case and blanks included: "Float", "float " and the prefix "color"
// give a null creator instead of a near match. The address comparison shows that Instance hands
// out one object and not a copy per call.
TEST(PropertyTypeTraitTest, ThirteenNamesFoundExactly) {
    const CPropertyTypeTrait& registry = CPropertyTypeTrait::Instance();
    EXPECT_EQ(&registry, &CPropertyTypeTrait::Instance());
    for (const char* name : kTypeNames) EXPECT_NE(registry.FindTypeCreator(name), nullptr) << name;
    for (const char* name : {"Float", "Color4", "color", "float ", " float", ""})
        EXPECT_EQ(registry.FindTypeCreator(name), nullptr) << '"' << name << '"';
    // Names of one payload type still have creator objects of their own.
    EXPECT_NE(registry.FindTypeCreator("uri"), registry.FindTypeCreator("string"));
    EXPECT_NE(registry.FindTypeCreator("color4"), registry.FindTypeCreator("vec4"));
}

// One text to read through a creator and the text it is written back as. The two differ where
// reading normalises: "+007" becomes the int 7 and comes back as "7".
struct CreatorCase {
    const char* typeName;
    const char* text;
    // A reference, because std::type_info cannot be copied; typeid objects live until the program
    // ends, so it stays valid.
    const std::type_info& payload;
    const char* textBack;
};

// "color3" given "1,0,0,1" keeps the first three numbers and drops the fourth, and "vec3" accepts
// semicolons but writes commas. A float is written with nine significant digits, hence 0.1 as
// "0.100000001". "mat3" is written with commas, "mat4" with tabs and a newline after each row of
// four.
TEST(PropertyTypeTraitTest, CreatorsReadAndWriteTheirPayloadType) {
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

// The floats every float-based type is written with: ordinary values, both infinities,
// not-a-number of both signs, negative zero, and the largest and smallest finite values.
const float kFloats[] = {0.5f,
                         -1234567.0f,
                         1e-7f,
                         HUGE_VALF,
                         -HUGE_VALF,
                         std::nanf(""),
                         -std::nanf(""),
                         -0.0f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::denorm_min()};
const std::size_t kFloatCount = sizeof kFloats / sizeof kFloats[0];

// Values of a type of `count` float components: each float in every component, then one
// value holding all of them in turn.
template <class V>
std::vector<std::shared_ptr<CPropertyValue>> FloatValues(std::size_t count) {
    std::vector<std::shared_ptr<CPropertyValue>> values;
    for (const float f : kFloats) {
        V value;
        for (std::size_t i = 0; i < count; ++i) value[i] = f;
        values.push_back(CPropertyValue::Create(value));
    }
    // The index wraps after the twelve floats: a sixteen-component matrix takes the first four
    // again at 12 to 15, while a two-component vector gets just 0.5 and -1234567 here.
    V mixed;
    for (std::size_t i = 0; i < count; ++i) mixed[i] = kFloats[i % kFloatCount];
    values.push_back(CPropertyValue::Create(mixed));
    return values;
}

template <class V>
std::vector<float> ComponentsOf(const CPropertyValue& value, std::size_t count) {
    const V payload = value.GetValue<V>();
    std::vector<float> components;
    for (std::size_t i = 0; i < count; ++i) components.push_back(payload[i]);
    return components;
}

// The float components of a float-based payload; empty for any other.
std::vector<float> Components(const CPropertyValue& value) {
    // Compares exact types, so each read below matches its payload. An int, bool or text falls
    // through to the empty list, which leaves SameValue with no components to compare after its
    // own checks.
    const std::type_info& type = value.GetType();
    if (type == typeid(float)) return {value.GetValue<float>()};
    if (type == typeid(CVec2<float>)) return ComponentsOf<CVec2<float>>(value, 2);
    if (type == typeid(CVec3<float>)) return ComponentsOf<CVec3<float>>(value, 3);
    if (type == typeid(CVec4<float>)) return ComponentsOf<CVec4<float>>(value, 4);
    if (type == typeid(CMatrix3<float>)) return ComponentsOf<CMatrix3<float>>(value, 9);
    if (type == typeid(CMatrix4<float>)) return ComponentsOf<CMatrix4<float>>(value, 16);
    return {};
}

// The same value: the same payload type; texts, integers and switches equal; floats equal
// within the relative tolerance (0: exactly), with not-a-number, infinities and the sign of
// zero kept.
::testing::AssertionResult SameValue(const CPropertyValue& actual, const CPropertyValue& expected, float tolerance) {
    // Has to come first. The reads below take both values by the expected type and would throw on
    // another payload, and equal types are what make the two component lists equally long, so
    // indexing a by e's size stays in range.
    if (actual.GetType() != expected.GetType()) return ::testing::AssertionFailure() << "another payload type";
    const std::type_info& type = expected.GetType();
    if (type == typeid(int) && actual.GetValue<int>() != expected.GetValue<int>())
        return ::testing::AssertionFailure() << actual.GetValue<int>();
    if (type == typeid(bool) && actual.GetValue<bool>() != expected.GetValue<bool>())
        return ::testing::AssertionFailure() << actual.GetValue<bool>();
    if (type == typeid(std::string) && actual.GetValue<std::string>() != expected.GetValue<std::string>())
        return ::testing::AssertionFailure() << '"' << actual.GetValue<std::string>() << '"';
    const std::vector<float> a = Components(actual);
    const std::vector<float> e = Components(expected);
    for (std::size_t i = 0; i < e.size(); ++i) {
        // The sign is compared by itself because -0 == 0 holds and no comparison sees the sign of
        // a NaN. Infinities need ==: the difference of two equal ones is NaN, which would fail,
        // and with a tolerance above 0 an expected infinity would make the allowance infinite and
        // let a finite value pass.
        const bool same = std::signbit(a[i]) == std::signbit(e[i]) &&
                          (std::isnan(e[i]) ? std::isnan(a[i])
                           : std::isinf(e[i]) ? a[i] == e[i]
                                              : std::fabs(a[i] - e[i]) <= tolerance * std::fabs(e[i]));
        if (!same) return ::testing::AssertionFailure() << "component " << i << " is " << a[i] << ", expected " << e[i];
    }
    return ::testing::AssertionSuccess();
}

struct ReadBackCase {
    const char* typeName;
    std::vector<std::shared_ptr<CPropertyValue>> values;
    // How far a float may come back from what was written: the float form keeps every digit,
    // the vectors and matrices six significant ones.
    float tolerance;
};

// What each creator writes, its creator reads back to the same value, and writes again as
// the same text.
TEST(PropertyTypeTraitTest, EveryTypeReadsBackWhatItWrites) {
    std::vector<std::shared_ptr<CPropertyValue>> floats;
    for (const float f : kFloats) floats.push_back(CPropertyValue::Create(f));
    std::vector<std::shared_ptr<CPropertyValue>> texts;
    for (const char* text : {"", " a b ", "tab\there", "0.5,0.5", "nan"}) texts.push_back(CPropertyValue::Create(text));
    // Rounding to six significant digits moves a value by at most half a unit of the sixth digit,
    // which weighs most near 1.00000, where it is 0.000005. For example -1234567 is written as
    // -1.23457e+06 and comes back off by 3, about 2.4e-6 of its size.
    const float sixDigits = 5e-6f;
    const ReadBackCase cases[] = {
        {"color4", FloatValues<CVec4<float>>(4), sixDigits},
        {"color3", FloatValues<CVec3<float>>(3), sixDigits},
        {"float", floats, 0.0f},
        {"string", texts, 0.0f},
        {"uri", texts, 0.0f},
        {"enum", texts, 0.0f},
        {"vec2", FloatValues<CVec2<float>>(2), sixDigits},
        {"vec3", FloatValues<CVec3<float>>(3), sixDigits},
        {"vec4", FloatValues<CVec4<float>>(4), sixDigits},
        {"bool", {CPropertyValue::Create(true), CPropertyValue::Create(false)}, 0.0f},
        {"int",
         {CPropertyValue::Create(0), CPropertyValue::Create(-1), CPropertyValue::Create(INT_MAX),
          CPropertyValue::Create(INT_MIN)},
         0.0f},
        {"mat3", FloatValues<CMatrix3<float>>(9), sixDigits},
        {"mat4", FloatValues<CMatrix4<float>>(16), sixDigits},
    };
    // One case for each name, or the loop would leave a type out or index past the end of
    // kTypeNames.
    ASSERT_EQ(sizeof cases / sizeof cases[0], sizeof kTypeNames / sizeof kTypeNames[0]);
    for (std::size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const ReadBackCase& c = cases[k];
        ASSERT_STREQ(c.typeName, kTypeNames[k]);
        SCOPED_TRACE(c.typeName);
        const auto creator = CPropertyTypeTrait::Instance().FindTypeCreator(c.typeName);
        ASSERT_NE(creator, nullptr);
        for (const std::shared_ptr<CPropertyValue>& value : c.values) {
            const std::string text = creator->ToString(value);
            SCOPED_TRACE(text);
            std::shared_ptr<CPropertyValue> back;
            // back is still null when FromString throws, so the test has to stop here before the
            // next line dereferences it.
            ASSERT_NO_THROW(back = creator->FromString(text));
            EXPECT_TRUE(SameValue(*back, *value, c.tolerance));
            // The rounding may happen only once: a component 1234567 becomes "1.23457e+06", is
            // read as 1234570 and gives "1.23457e+06" again.
            EXPECT_EQ(creator->ToString(back), text);
        }
    }
}

// The exceptions of reading and writing reach the caller of a creator unchanged. Reading refuses a
// fraction for "int", a decimal comma for "float", words for "bool" and fewer than sixteen numbers
// for "mat4"; writing refuses a payload of another type.
TEST(PropertyTypeTraitTest, CreatorErrorsPassThrough) {
    const CPropertyTypeTrait& registry = CPropertyTypeTrait::Instance();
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
    // A copy holds the same creator objects, not new ones, so the pointers from both registries
    // compare equal.
    EXPECT_EQ(copy.FindTypeCreator("float"), CPropertyTypeTrait::Instance().FindTypeCreator("float"));

    CPropertyTypeTrait moved(std::move(copy));
    EXPECT_NE(moved.FindTypeCreator("mat4"), nullptr);
    // A registry that was moved from has to stay usable: it still answers lookups, with null for
    // each name.
    for (const char* name : kTypeNames) EXPECT_EQ(copy.FindTypeCreator(name), nullptr) << name;

    copy = std::move(moved);
    EXPECT_NE(copy.FindTypeCreator("mat4"), nullptr);
    EXPECT_EQ(moved.FindTypeCreator("mat4"), nullptr);

    CPropertyTypeTrait& self = copy;
    // Assigning a registry to itself, by copy or by move, must keep its creators; an assignment
    // that emptied its target before taking from the source would lose them.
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

// An int payload gets no uniform, though it is a number, and neither do texts, sets, lists,
// appearance instances, a value without payload or a null pointer. Those cases give null and do
// not throw.
TEST(PropertyTypeTraitTest, CreateUniformForExactlyTheNumericPayloads) {
    // The matrices start as the identity, and the one element changed lies off the diagonal.
    // Transposing would move mat3's element 7 to 5 and mat4's element 12 to 3, so a uniform that
    // swapped rows and columns would fail the comparison.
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
        // A std::function made from nullptr is empty and tests as false, which marks the rows
        // where no uniform is expected.
        if (!c.check) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetRefCount(), 0);  // the caller takes the first reference
        // From here the pointer holds a reference, so the count of 0 has to be checked before this
        // line.
        const CRefPtr<CShaderUniform> uniform(made);
        EXPECT_EQ(uniform->GetName(), "u_value");
        EXPECT_FALSE(uniform->IsAutoLink());
        c.check(*uniform);
    }
}

}  // namespace
}  // namespace qel
