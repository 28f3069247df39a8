/*
 * Pins the exact text of 53 key constants, so that a change of spelling or case shows up as a
 * failing test. A table pairs each constant with its name and the expected text; one test walks
 * it, checking every entry and then that no two entries share a text. A second test compares
 * constants with std::string objects, one of them built from a constant during static
 * initialisation.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "MaterialKeys.h"

namespace qel {
namespace {

// One row of the table. The constant's name just labels a failure, and expected repeats the text
// as a literal, so the two sides compared are independent.
struct KeyCase {
    const char* constantName;
    const char* value;
    const char* expected;
};

// Every constant with its text, in declaration order.
const KeyCase kKeys[] = {
        {"CATEGORY_SIMPLE", CATEGORY_SIMPLE, "Simple"},
        {"CATEGORY_CONCRETE", CATEGORY_CONCRETE, "Concrete"},
        {"CATEGORY_GENERIC", CATEGORY_GENERIC, "Generic"},
        {"CATEGORY_GLASS", CATEGORY_GLASS, "Glass"},
        {"CATEGORY_METAL", CATEGORY_METAL, "Metal"},
        {"CATEGORY_BRICK", CATEGORY_BRICK, "Brick"},
        {"CATEGORY_PLASTIC", CATEGORY_PLASTIC, "Plastic"},
        {"CATEGORY_WOOD", CATEGORY_WOOD, "Wood"},
        {"CATEGORY_PAINT", CATEGORY_PAINT, "Paint"},
        {"CATEGORY_CARPET", CATEGORY_CARPET, "Carpet"},
        {"CATEGORY_WALLPAPER", CATEGORY_WALLPAPER, "Wallpaper"},
        {"CATEGORY_FOUNDATION_SOIL", CATEGORY_FOUNDATION_SOIL, "FoundationSoil"},
        {"CATEGORY_FIELD", CATEGORY_FIELD, "Field"},
        {"CATEGORY_STONE", CATEGORY_STONE, "Stone"},
        {"CATEGORY_ROOF", CATEGORY_ROOF, "Roof"},
        {"CATEGORY_TILES_PLAIN", CATEGORY_TILES_PLAIN, "TilesPlain"},
        {"CATEGORY_MEASURES", CATEGORY_MEASURES, "Measures"},
        {"CATEGORY_METAL_SIMPLE", CATEGORY_METAL_SIMPLE, "MetalSimple"},
        {"CATEGORY_LEATHER", CATEGORY_LEATHER, "Leather"},
        {"CATEGORY_GROUND", CATEGORY_GROUND, "Ground"},
        {"CATEGORY_WATER", CATEGORY_WATER, "Water"},
        {"CATEGORY_EMISSION", CATEGORY_EMISSION, "Emission"},
        {"PROP_NAME", PROP_NAME, "name"},
        {"PROP_ID", PROP_ID, "id"},
        {"PROP_TEMPLATE", PROP_TEMPLATE, "template"},
        {"PROP_TAGS", PROP_TAGS, "tags"},
        {"PROP_EDIT_TYPE", PROP_EDIT_TYPE, "edit_type"},
        {"PROP_DIFFUSE_COLOR", PROP_DIFFUSE_COLOR, "diffuse_color"},
        {"PROP_SPECULAR_COLOR", PROP_SPECULAR_COLOR, "specular_color"},
        {"PROP_AMBIENT_COLOR", PROP_AMBIENT_COLOR, "ambient_color"},
        {"PROP_SHININESS", PROP_SHININESS, "shininess"},
        {"PROP_IOR", PROP_IOR, "ior"},
        {"PROP_ROUGHNESS", PROP_ROUGHNESS, "roughness"},
        {"PROP_METALLIC", PROP_METALLIC, "metallic"},
        {"PROP_USE_BASE_TEXTURE", PROP_USE_BASE_TEXTURE, "useBaseTexture"},
        {"PROP_ENABLE_NORMAL", PROP_ENABLE_NORMAL, "enableNormal"},
        {"PROP_ENABLE_BUMP", PROP_ENABLE_BUMP, "enableBump"},
        {"PROP_ENABLE_SPECULAR", PROP_ENABLE_SPECULAR, "enableSpecular"},
        {"PROP_ENABLE_ROUGHNESS", PROP_ENABLE_ROUGHNESS, "enableRoughness"},
        {"PROP_DIFFUSE_TEXTURE", PROP_DIFFUSE_TEXTURE, "diffuse_texture"},
        {"PROP_NORMAL_TEXTURE", PROP_NORMAL_TEXTURE, "normal_texture"},
        {"PROP_BUMP_TEXTURE", PROP_BUMP_TEXTURE, "bump_texture"},
        {"PROP_SPECULAR_TEXTURE", PROP_SPECULAR_TEXTURE, "specular_texture"},
        {"PROP_ROUGHNESS_TEXTURE", PROP_ROUGHNESS_TEXTURE, "roughness_texture"},
        {"PROP_USE_ENVIRONMENT_MAP", PROP_USE_ENVIRONMENT_MAP, "useEnvironmentMap"},
        {"PROP_ENABLE_IBL", PROP_ENABLE_IBL, "enableIBL"},
        {"PROP_TRANSPARENT", PROP_TRANSPARENT, "transparent"},
        {"PROP_LIGHT_COLOR", PROP_LIGHT_COLOR, "lightColor"},
        {"PROP_LIGHT_POWER", PROP_LIGHT_POWER, "lightPower"},
        {"PROP_TEXTURE_FILE", PROP_TEXTURE_FILE, "texture_file"},
        {"LIBRARY_USER", LIBRARY_USER, "Customer Library"},
        {"LIBRARY_SYSTEM", LIBRARY_SYSTEM, "System Library"},
        {"LIBRARY_FAVORITE", LIBRARY_FAVORITE, "Favorite Library"},
};

TEST(MaterialKeysTest, EveryConstantHoldsItsText) {
    // The count is fixed by hand, so a row added or dropped fails here until both 53s are updated.
    // A constant that has no row goes unnoticed.
    EXPECT_EQ(sizeof(kKeys) / sizeof(kKeys[0]), 53u);
    std::set<std::string> distinct;
    for (const KeyCase& key : kKeys) {
        // Ends the test on a null pointer, because the insert below would build a std::string from
        // it, which is undefined.
        ASSERT_NE(key.value, nullptr) << key.constantName;
        EXPECT_STREQ(key.value, key.expected) << key.constantName;
        distinct.insert(key.value);
    }
    // Fewer than 53 means that constants share a text: it would be 52 if two rows both held
    // "Metal".
    EXPECT_EQ(distinct.size(), 53u);
}

// The constants serve wherever a std::string is expected, including in the initialisers of
// other statics.
const std::string kGenericFromStatic = CATEGORY_GENERIC;

TEST(MaterialKeysTest, UsableAsStdString) {
    EXPECT_EQ(kGenericFromStatic, "Generic");
    // The std::string on the left makes == compare characters; two plain char pointers would
    // compare addresses.
    const std::string category = "Customer Library";
    EXPECT_TRUE(category == LIBRARY_USER);
    // Keys are case-sensitive: "generic" differs from "Generic" in its first letter alone.
    EXPECT_FALSE(std::string("generic") == CATEGORY_GENERIC);
}

}  // namespace
}  // namespace qel
