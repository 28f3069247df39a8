/*
 * Checks the two ways appearance properties reach the renderer: as fixed phong terms and as shader
 * uniforms. Both take a property set that maps property names to text, read as another property's
 * name by the phong bindings and as a uniform's name by the uniform bindings. Absent properties
 * are tolerated, while a value of the wrong type throws boost::bad_any_cast.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <kernou/Color.h>
#include <kernou/Referenced.h>
#include <tavrel/ShaderUniform.h>

#include "CAppearanceInstance.h"
#include "CPhongMaterialBindings.h"
#include "CPropertySet.h"
#include "CUniformBindings.h"

namespace qel {
namespace {

// Builds such a set from pairs. Each value is stored as std::string, the payload type that both
// kinds of bindings expect.
std::shared_ptr<CPropertySet> Bindings(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto bindings = std::make_shared<CPropertySet>();
    for (const auto& entry : entries) bindings->SetProperty(entry.first, CPropertyValue::Create(entry.second));
    return bindings;
}

TEST(PhongMaterialBindings, ColourComponentsAreTruncatedAndHeldToTheByteRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float component;
        unsigned char byte;
    };
    // Each component is multiplied by 255, cut to a whole number and held to 0 to 255. So 0.5
    // gives 127.5 and then 127, 0.999 gives 254.7 and then 254, and 1.2 gives 306, held to 255.
    // NaN has no place in the range and must come out as 0.
    const Case cases[] = {
        {1.0f, 255}, {0.5f, 127}, {0.999f, 254}, {0.0f, 0}, {1.0f / 255.0f, 1},
        {1.2f, 255}, {2.0f, 255}, {-0.1f, 0},    {nan, 0},  {inf, 255},        {-inf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        EXPECT_EQ(CPhongMaterialBindings::MakeColor(CVec4<float>(c.component, 0, 0, 0)).r, c.byte);
        EXPECT_EQ(CPhongMaterialBindings::MakeColor(CVec4<float>(0, 0, 0, c.component)).a, c.byte);
    }
    // These floats are stored slightly above their decimal values, so truncation lands on 51, 102,
    // 153 and 204 and not one below.
    EXPECT_EQ(CPhongMaterialBindings::MakeColor(CVec4<float>(0.2f, 0.4f, 0.6f, 0.8f)), CColor(51, 102, 153, 204));
}

TEST(PhongMaterialBindings, TermsAreReadUnderTheirKeyOrUnderTheRenamedId) {
    CAppearanceInstance instance("m", "Generic");
    instance.SetProperty("ambient_color", CPropertyValue::Create(CVec4<float>(1, 1, 1, 1)));
    instance.SetProperty("my_ambient", CPropertyValue::Create(CVec4<float>(0, 1, 0, 1)));
    instance.SetProperty("diffuse_color", CPropertyValue::Create(CVec4<float>(1, 0, 0, 1)));
    instance.SetProperty("gloss", CPropertyValue::Create(48.0f));
    instance.SetProperty("shininess", CPropertyValue::Create(8.0f));

    // Without a renaming set each term is read under its own key, so my_ambient and gloss are
    // ignored here.
    const CPhongMaterialBindings own(nullptr, &instance);
    EXPECT_EQ(own.GetAmbientColor(), CColor(255, 255, 255, 255));
    EXPECT_EQ(own.GetDiffuseColor(), CColor(255, 0, 0, 255));
    EXPECT_EQ(own.GetSpecularColor(), CColor(0, 0, 0, 0)) << "an absent colour reads (0, 0, 0, 0)";
    EXPECT_EQ(own.GetShininess(), 8.0f);

    // An empty text renames nothing; a renaming to an absent property reads zero.
    const CPhongMaterialBindings renamed(
        Bindings({{"ambient_color", "my_ambient"}, {"diffuse_color", ""}, {"shininess", "gloss"}, {"specular_color", "none"}}),
        &instance);
    EXPECT_EQ(renamed.GetAmbientColor(), CColor(0, 255, 0, 255));
    EXPECT_EQ(renamed.GetDiffuseColor(), CColor(255, 0, 0, 255));
    EXPECT_EQ(renamed.GetShininess(), 48.0f);
    EXPECT_EQ(renamed.GetSpecularColor(), CColor(0, 0, 0, 0));

    // The bindings built earlier see this new value because they read the instance at each call.
    // The instance must therefore outlive them.
    instance.SetProperty("specular_color", CPropertyValue::Create(std::string("white")));
    EXPECT_THROW(own.GetSpecularColor(), boost::bad_any_cast);
}

// What a visit saw: the uniform's name and type, and a reference the visitor kept.
struct Seen {
    std::string name;
    CShaderUniform::EnUniformType type;
    CRefPtr<CShaderUniform> uniform;
};

// Collects what the callback receives. Storing the raw pointer in a CRefPtr keeps the uniform
// alive after the bindings drop theirs, so the tests can read its value later.
std::vector<Seen> Visit(CUniformBindings& bindings, const CAppearanceInstance* instance) {
    std::vector<Seen> seen;
    bindings.VisitUniforms(instance, [&seen](CShaderUniform* uniform) {
        seen.push_back({uniform->GetName(), uniform->GetType(), uniform});
    });
    return seen;
}

TEST(UniformBindings, PathsReachOwnAndNestedPropertiesInPathOrder) {
    CAppearanceInstance instance("m", "Generic");
    instance.SetProperty("diffuse_color", CPropertyValue::Create(CVec4<float>(1, 0, 0, 1)));
    instance.SetProperty("shininess", CPropertyValue::Create(32.0f));
    instance.SetProperty("edit_type", CPropertyValue::Create(3));
    instance.SetProperty("name", CPropertyValue::Create(std::string("n")));
    auto diffuse = std::make_shared<CAppearanceInstance>("generic_diffuse", "Bitmap");
    diffuse->SetProperty("scale", CPropertyValue::Create(CVec2<float>(2, 3)));
    diffuse->SetProperty("a:b", CPropertyValue::Create(true));
    instance.SetProperty("diffuse_texture", CPropertyValue::Create(diffuse));
    // This holds a null pointer of the right type, so a path through it is skipped. A head of
    // another type throws instead, as the last test shows.
    instance.SetProperty("empty_texture", CPropertyValue::Create(std::shared_ptr<CAppearanceInstance>()));

    CUniformBindings bindings(Bindings({
        {"shininess", "u_shininess"},
        {"diffuse_color", "u_color"},
        {"diffuse_texture:scale", "u_scale"},
        {"diffuse_texture:a:b", "u_deep"},     // everything after the first ":" is one key
        {"diffuse_texture:offset", "u_offset"},  // absent in the texture
        {"empty_texture:scale", "u_none"},     // the head holds no appearance
        {"absent:scale", "u_absent"},
        {"absent", "u_missing"},
        {"edit_type", "u_int"},                // an int has no uniform form
        {"name", "u_text"},
        {"diffuse_texture", "u_texture"},
    }));
    const std::vector<Seen> seen = Visit(bindings, &instance);
    // Of the eleven entries, four yield a uniform. They arrive sorted by path, not in the order
    // listed: diffuse_color, diffuse_texture:a:b, diffuse_texture:scale, shininess.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, "u_color");
    EXPECT_EQ(seen[0].uniform->GetVec4(), CVec4<float>(1, 0, 0, 1));
    EXPECT_EQ(seen[1].name, "u_deep");
    EXPECT_EQ(seen[1].type, CShaderUniform::UNIFORM_BOOL);
    EXPECT_EQ(seen[2].name, "u_scale");
    EXPECT_EQ(seen[2].uniform->GetVec2(), CVec2<float>(2, 3));
    EXPECT_EQ(seen[3].name, "u_shininess");
    EXPECT_EQ(seen[3].uniform->GetFloat(), 32.0f);
    // The bindings let go of each uniform: the visitor's reference is the only one left.
    for (const Seen& s : seen) EXPECT_EQ(s.uniform->GetRefCount(), 1) << s.name;
}

TEST(UniformBindings, NothingToVisitAndWrongPayloads) {
    CAppearanceInstance instance("m", "Generic");
    instance.SetProperty("shininess", CPropertyValue::Create(32.0f));
    CUniformBindings none(nullptr);
    EXPECT_TRUE(Visit(none, &instance).empty());
    CUniformBindings empty(std::make_shared<CPropertySet>());
    EXPECT_TRUE(Visit(empty, &instance).empty());
    CUniformBindings bound(Bindings({{"shininess", "u_shininess"}}));
    EXPECT_TRUE(Visit(bound, nullptr).empty());

    // A head that is not a texture appearance, and a uniform name that is not text.
    CUniformBindings head(Bindings({{"shininess:x", "u"}}));
    // The part before the colon names a float here. That counts as a wrong binding and not as an
    // absent property, so it throws instead of being skipped.
    EXPECT_THROW(Visit(head, &instance), boost::bad_any_cast);
    auto numbered = std::make_shared<CPropertySet>();
    // The property exists and could become a uniform, but the name bound to it is a float, so
    // reading it as text throws.
    numbered->SetProperty("shininess", CPropertyValue::Create(1.0f));
    CUniformBindings name(numbered);
    EXPECT_THROW(Visit(name, &instance), boost::bad_any_cast);
}

}  // namespace
}  // namespace qel
