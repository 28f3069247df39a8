/*
 * Checks the property-based appearance object: its typed getters and setters, the ways of taking
 * over another instance's properties, the texture placement and the scaling of large images.
 * Values are shared objects, so many tests turn on whether an operation replaces a value or
 * changes it in place, which an instance sharing it would notice. Setters replace, Assign changes
 * in place, and Clone makes separate values except for nested property sets. The scaling tests
 * work with real files and check that the copy in the temporary folder has the right size and name
 * and never harms the source or another file.
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CAppearanceInstance.h"
#include "MaterialKeys.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/TempFolderOverride.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using TexturePtr = std::shared_ptr<CAppearanceInstance>;

// Collects the keys into an ordered set, so that comparisons do not depend on the order in which
// the properties are stored.
std::set<std::string> Keys(const CPropertySet& set) {
    std::set<std::string> keys;
    for (const auto& entry : set) keys.insert(entry.first);
    return keys;
}

// A texture is itself an appearance instance, here of category Texture, which is why it can be
// nested as a property value and assigned or cloned like its owner.
TexturePtr Texture(const std::string& id, const std::string& file) {
    auto texture = std::make_shared<CAppearanceInstance>(id, "Texture");
    texture->SetTextureFile(file);
    return texture;
}

// Getters on absent properties must return a zero, empty, false or null default and add nothing,
// which the const instance also guarantees at compile time.
TEST(AppearanceInstanceTest, NewInstanceHoldsOnlyIdAndTemplate) {
    const CAppearanceInstance instance("a", CATEGORY_GENERIC);
    EXPECT_EQ(Keys(instance), (std::set<std::string>{"id", "template"}));
    EXPECT_EQ(instance.GetPropertyValue<std::string>("id"), "a");
    EXPECT_EQ(instance.GetPropertyValue<std::string>("template"), "Generic");
    EXPECT_EQ(instance.GetId(), "a");
    EXPECT_EQ(instance.GetCategory(), "Generic");
    EXPECT_FALSE(instance.GetCloudFlag());
    EXPECT_EQ(instance.GetShininess(), 0.0f);
    EXPECT_EQ(instance.GetName(), "");
    EXPECT_EQ(instance.GetDiffuse(), CVec4<float>());
    EXPECT_EQ(instance.GetTransparent(), 0.0f);
    EXPECT_EQ(instance.GetDiffuseTexture(), nullptr);
    EXPECT_FALSE(instance.GetUseBumpTexture());
}

// One row of the setter table: the call to make, the key it should write and whether it may create
// that key.
struct SetterCase {
    const char* label;
    const char* key;
    std::function<void(CAppearanceInstance&)> set;
    bool writesWhenAbsent;
    // A value of the property's own type, for the case where the key is present.
    std::shared_ptr<CPropertyValue> present;
};

// Which setters create their key and which only write an existing one.
TEST(AppearanceInstanceTest, SettersWriteAlwaysOrOnlyWhenPresent) {
    // These helpers build a new value on each call, so no two rows share an object.
    const auto colour = [] { return CPropertyValue::Create(CVec4<float>(0, 0, 0, 1)); };
    const auto text = [] { return CPropertyValue::Create(std::string("old")); };
    const auto texture = [] { return CPropertyValue::Create(Texture("old", "")); };
    const auto flag = [] { return CPropertyValue::Create(false); };
    const SetterCase cases[] = {
        {"ambient", "ambient_color", [](CAppearanceInstance& i) { i.SetAmbient(CVec4<float>(1, 1, 1, 1)); }, true, colour()},
        {"diffuse", "diffuse_color", [](CAppearanceInstance& i) { i.SetDiffuse(CVec4<float>(1, 1, 1, 1)); }, true, colour()},
        {"specular", "specular_color", [](CAppearanceInstance& i) { i.SetSpecular(CVec4<float>(1, 1, 1, 1)); }, true, colour()},
        {"transparent", "diffuse_color", [](CAppearanceInstance& i) { i.SetTransparent(0.5f); }, true, colour()},
        {"shininess", "shininess", [](CAppearanceInstance& i) { i.SetShininess(40); }, false, CPropertyValue::Create(1.0f)},
        {"edit type", "edit_type", [](CAppearanceInstance& i) { i.SetEditType(2); }, true, CPropertyValue::Create(0)},
        {"name", "name", [](CAppearanceInstance& i) { i.SetName("n"); }, true, text()},
        {"tags", "tags", [](CAppearanceInstance& i) { i.SetTags("t"); }, true, text()},
        {"texture file", "texture_file", [](CAppearanceInstance& i) { i.SetTextureFile("f.png"); }, true, text()},
        {"diffuse texture", "diffuse_texture", [](CAppearanceInstance& i) { i.SetDiffuseTexture(Texture("t", "")); }, true, texture()},
        {"bump texture", "bump_texture", [](CAppearanceInstance& i) { i.SetBumpTexture(Texture("t", "")); }, true, texture()},
        {"normal texture", "normal_texture", [](CAppearanceInstance& i) { i.SetNormalTexture(Texture("t", "")); }, true, texture()},
        {"use diffuse texture", "useBaseTexture", [](CAppearanceInstance& i) { i.SetUseDiffuseTexture(true); }, false, flag()},
        {"use bump texture", "enableBump", [](CAppearanceInstance& i) { i.SetUseBumpTexture(true); }, true, flag()},
        {"use normal texture", "enableNormal", [](CAppearanceInstance& i) { i.SetUseNormalTexture(true); }, true, flag()},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.label);
        CAppearanceInstance absent("a", "Generic");
        c.set(absent);
        EXPECT_EQ(absent.FindProperty(c.key) != nullptr, c.writesWhenAbsent);
        // A new instance has two properties, id and template. A setter that creates its key brings
        // the count to 3, and for the transparency row this also shows that just the diffuse
        // colour is added and no separate transparent property.
        EXPECT_EQ(absent.GetCount(), c.writesWhenAbsent ? 3u : 2u);

        // With the key present every setter writes, and into a new value object: a copy
        // that shares the old value keeps it.
        CAppearanceInstance present("a", "Generic");
        present.SetProperty(c.key, c.present);
        // The copy shares the value objects with the original. If a setter wrote into the shared
        // object instead of replacing it, the copy would change as well.
        const CAppearanceInstance copy(present);
        c.set(present);
        EXPECT_NE(present.FindProperty(c.key), c.present);
        EXPECT_EQ(copy.FindProperty(c.key), c.present);
    }
}

TEST(AppearanceInstanceTest, TypedAccessorsReadBack) {
    CAppearanceInstance instance("a", "Generic");
    // SetShininess ignores an absent key, so the property has to exist before the setter can have
    // an effect. The same holds for useBaseTexture below.
    instance.SetProperty("shininess", CPropertyValue::Create(1.0f));
    instance.SetShininess(40);
    EXPECT_EQ(instance.GetShininess(), 40.0f);
    instance.SetProperty("useBaseTexture", CPropertyValue::Create(false));
    instance.SetUseDiffuseTexture(true);
    EXPECT_TRUE(instance.GetUseDiffuseTexture());
    instance.SetEditType(-3);
    EXPECT_EQ(instance.GetEditType(), -3);
    const TexturePtr texture = Texture("t", "x.png");
    instance.SetNormalTexture(texture);
    EXPECT_EQ(instance.GetNormalTexture(), texture);
    // Setting a null texture stores a property that holds null instead of removing the key. Code
    // that walks the textures must therefore expect null values.
    instance.SetBumpTexture(nullptr);
    EXPECT_NE(instance.FindProperty("bump_texture"), nullptr);
    EXPECT_EQ(instance.GetBumpTexture(), nullptr);
    // A getter on a property of another type raises.
    instance.SetProperty("shininess", CPropertyValue::Create(std::string("40")));
    EXPECT_THROW(instance.GetShininess(), boost::bad_any_cast);
}

// The alpha of the diffuse colour is the transparency value, and an optional transparent property
// mirrors it. SetTransparent writes the alpha and updates the property when it is there, but does
// not create it.
TEST(AppearanceInstanceTest, TransparencyIsTheDiffuseAlpha) {
    CAppearanceInstance bare("a", "Generic");
    bare.SetTransparent(0.5f);
    // With no diffuse colour to start from, the colour parts begin at 0 and just the alpha is
    // taken from the call.
    EXPECT_EQ(bare.GetDiffuse(), CVec4<float>(0, 0, 0, 0.5f));
    EXPECT_EQ(bare.FindProperty("transparent"), nullptr);
    EXPECT_EQ(bare.GetTransparent(), 0.5f);
    // The diffuse setter keeps the alpha.
    bare.SetDiffuse(CVec4<float>(1, 0.5f, 0.25f, 1));
    // The alpha of 1 passed in is ignored in favour of the 0.5 already stored.
    EXPECT_EQ(bare.GetDiffuse(), CVec4<float>(1, 0.5f, 0.25f, 0.5f));

    CAppearanceInstance withTransparent("b", "Generic");
    // There is no diffuse colour yet, so the alpha can only come from this property: the 1 passed
    // in becomes 0.3.
    withTransparent.SetProperty("transparent", CPropertyValue::Create(0.3f));
    withTransparent.SetDiffuse(CVec4<float>(1, 0, 0, 1));
    EXPECT_EQ(withTransparent.GetDiffuse(), CVec4<float>(1, 0, 0, 0.3f));
    withTransparent.SetTransparent(0.7f);
    EXPECT_EQ(withTransparent.GetPropertyValue<float>("transparent"), 0.7f);
    EXPECT_EQ(withTransparent.GetDiffuse(), CVec4<float>(1, 0, 0, 0.7f));

    // A property of another type raises before anything is written.
    CAppearanceInstance wrong("c", "Generic");
    wrong.SetProperty("transparent", CPropertyValue::Create(std::string("0.3")));
    EXPECT_THROW(wrong.SetTransparent(0.5f), boost::bad_any_cast);
    EXPECT_THROW(wrong.SetDiffuse(CVec4<float>(1, 0, 0, 1)), boost::bad_any_cast);
    // The exception has to come before the first write, otherwise a failed call would leave a
    // diffuse colour that disagrees with the transparent property.
    EXPECT_EQ(wrong.FindProperty("diffuse_color"), nullptr);
}

// The identifier and the category can be read through their getters and as properties, so their
// setters have to update both. A mismatch would make the result depend on which way a caller reads
// them.
TEST(AppearanceInstanceTest, IdAndCategoryKeepMemberAndPropertyEqual) {
    CAppearanceInstance instance("a", "Generic");
    instance.SetId("b");
    instance.SetCategory("Glass");
    EXPECT_EQ(instance.GetId(), "b");
    EXPECT_EQ(instance.GetPropertyValue<std::string>("id"), "b");
    EXPECT_EQ(instance.GetCategory(), "Glass");
    EXPECT_EQ(instance.GetPropertyValue<std::string>("template"), "Glass");
    instance.SetCloudFlag(true);
    // Copy construction carries the cloud flag over, unlike Clone, which resets it.
    const CAppearanceInstance copy(instance);
    EXPECT_TRUE(copy.GetCloudFlag());
    EXPECT_EQ(copy.GetId(), "b");
}

// Assign between different categories returns false before touching anything, so the name and the
// template both keep their old values.
TEST(AppearanceInstanceTest, AssignOnlyWithinOneCategory) {
    CAppearanceInstance target("target", "Generic");
    target.SetName("old");
    CAppearanceInstance glass("glass", "Glass");
    glass.SetName("new");
    EXPECT_FALSE(target.Assign(glass));
    EXPECT_EQ(target.GetName(), "old");
    EXPECT_EQ(target.GetPropertyValue<std::string>("template"), "Generic");
}

// Assign covers the keys that both sides have. Keys of the target alone stay, keys of the source
// alone are not added, and the identifier is left out although both have it.
TEST(AppearanceInstanceTest, AssignTakesSharedKeysInPlaceAndKeepsOwnId) {
    CAppearanceInstance target("target", "Generic");
    target.SetName("old");
    // Stored as text on purpose, so that the assignment also has to replace the payload's type
    // with a float.
    target.SetProperty("shininess", CPropertyValue::Create(std::string("10")));
    target.SetTags("own only");
    const TexturePtr ownTexture = Texture("t-own", "own.png");
    target.SetDiffuseTexture(ownTexture);
    const CAppearanceInstance sharer(target);  // shares every value object

    CAppearanceInstance source("source", "Generic");
    source.SetName("new");
    source.SetProperty("shininess", CPropertyValue::Create(40.0f));
    source.SetProperty("ior", CPropertyValue::Create(1.5f));
    source.SetDiffuseTexture(Texture("t-src", "src.png"));

    // Here tags exists in the target alone and ior in the source alone, so the first survives and
    // the second does not appear.
    EXPECT_TRUE(target.Assign(source));
    EXPECT_EQ(target.GetName(), "new");
    EXPECT_EQ(target.GetShininess(), 40.0f);  // the payload type may change
    EXPECT_EQ(target.GetTags(), "own only");
    EXPECT_EQ(target.FindProperty("ior"), nullptr);
    // The identifier it is saved and found under stays its own.
    EXPECT_EQ(target.GetId(), "target");
    EXPECT_EQ(target.GetPropertyValue<std::string>("id"), "target");
    // The nested texture is assigned in place, keeping its own identifier too.
    EXPECT_EQ(target.GetDiffuseTexture(), ownTexture);
    // Other holders of the nested texture see the new file too, because the texture object itself
    // was changed and not exchanged.
    EXPECT_EQ(ownTexture->GetTextureFile(), "src.png");
    EXPECT_EQ(ownTexture->GetId(), "t-own");
    EXPECT_EQ(ownTexture->GetPropertyValue<std::string>("id"), "t-own");
    // Values are changed in place, so the instance sharing them sees the change.
    EXPECT_EQ(sharer.GetName(), "new");
    EXPECT_EQ(sharer.GetPropertyValue<std::string>("id"), "target");
}

// The category rule applies at each level. The outer instances match, so the call succeeds, but
// the Texture and Bitmap pair below them does not, and that nested assignment is skipped without
// failing the whole.
TEST(AppearanceInstanceTest, AssignLeavesANestedTextureOfAnotherCategory) {
    CAppearanceInstance target("target", "Generic");
    const TexturePtr ownTexture = Texture("t-own", "own.png");
    target.SetDiffuseTexture(ownTexture);
    CAppearanceInstance source("source", "Generic");
    auto other = std::make_shared<CAppearanceInstance>("t-src", "Bitmap");
    other->SetTextureFile("src.png");
    source.SetDiffuseTexture(other);
    EXPECT_TRUE(target.Assign(source));
    EXPECT_EQ(ownTexture->GetTextureFile(), "own.png");
}

TEST(AppearanceInstanceTest, IncompleteAssignWithAddAndRemove) {
    CAppearanceInstance target("target", "Generic");
    target.SetTags("extra");
    target.SetName("old");

    CAppearanceInstance source("source", "Glass");
    source.SetName("new");
    source.SetProperty("ior", CPropertyValue::Create(1.5f));
    const TexturePtr sourceTexture = Texture("t-src", "src.png");
    source.SetDiffuseTexture(sourceTexture);

    // The first flag adds keys that only the source has, the second removes keys that only the
    // target has. With both set, the key sets end up equal, and unlike Assign the call accepts a
    // source of another category and takes its category over.
    EXPECT_TRUE(target.IncompleteAssign(source, true, true));
    EXPECT_EQ(Keys(target), Keys(source));
    EXPECT_EQ(target.GetCategory(), "Glass");
    EXPECT_EQ(target.GetPropertyValue<std::string>("template"), "Glass");
    EXPECT_EQ(target.GetName(), "new");
    EXPECT_EQ(target.GetPropertyValue<float>("ior"), 1.5f);
    EXPECT_NE(target.FindProperty("ior"), source.FindProperty("ior"));  // a copy, not shared
    // An added texture is a separate appearance with the source texture's identifier.
    const TexturePtr added = target.GetDiffuseTexture();
    ASSERT_NE(added, nullptr);
    // Sharing the source's texture object would let a later edit of one material change the other.
    EXPECT_NE(added, sourceTexture);
    EXPECT_EQ(added->GetId(), "t-src");
    EXPECT_EQ(added->GetTextureFile(), "src.png");
    // "id" stays the target's own.
    EXPECT_EQ(target.GetId(), "target");
    EXPECT_EQ(target.GetPropertyValue<std::string>("id"), "target");
}

TEST(AppearanceInstanceTest, IncompleteAssignWithoutAddOrRemove) {
    CAppearanceInstance target("target", "Generic");
    target.SetTags("extra");
    target.SetName("old");
    CAppearanceInstance source("source", "Glass");
    source.SetName("new");
    source.SetProperty("ior", CPropertyValue::Create(1.5f));
    // Prepares the removal below: id is now missing from the source, yet the target must keep its
    // own.
    source.RemoveProperty("id");  // a source without "id" removes none from the target

    EXPECT_TRUE(target.IncompleteAssign(source, false, false));
    // With both flags off the keys stay as they were: tags is not removed and ior is not added,
    // while the shared name and template still take the source's values.
    EXPECT_EQ(Keys(target), (std::set<std::string>{"id", "template", "name", "tags"}));
    EXPECT_EQ(target.GetName(), "new");
    EXPECT_EQ(target.GetCategory(), "Glass");

    // Removal alone drops tags, which the source lacks, and still does not bring in ior.
    EXPECT_TRUE(target.IncompleteAssign(source, false, true));
    EXPECT_EQ(Keys(target), (std::set<std::string>{"id", "template", "name"}));
    EXPECT_EQ(target.GetPropertyValue<std::string>("id"), "target");
}

// A clone gets the new identifier, its own value objects and its own nested textures, whose
// identifiers stay the same. Editing the clone's texture must leave the original's file name
// alone.
TEST(AppearanceInstanceTest, CloneSeparatesValuesAndTextures) {
    CAppearanceInstance original("a", "Generic");
    original.SetName("name");
    original.SetCloudFlag(true);
    const TexturePtr texture = Texture("t1", "wood.png");
    original.SetDiffuseTexture(texture);
    // A nested property set is a different payload type from a nested texture, and Clone copies
    // its pointer, not its contents.
    const auto nestedSet = std::make_shared<CPropertySet>();
    original.SetProperty("nested", CPropertyValue::Create(nestedSet));

    const TexturePtr copy = original.Clone("b");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Keys(*copy), Keys(original));
    EXPECT_EQ(copy->GetId(), "b");
    EXPECT_EQ(copy->GetPropertyValue<std::string>("id"), "b");
    EXPECT_EQ(copy->GetCategory(), "Generic");
    // The flag is set on the original above, so false here shows that Clone drops it.
    EXPECT_FALSE(copy->GetCloudFlag());
    EXPECT_EQ(copy->GetName(), "name");
    EXPECT_NE(copy->FindProperty("name"), original.FindProperty("name"));

    const TexturePtr copiedTexture = copy->GetDiffuseTexture();
    ASSERT_NE(copiedTexture, nullptr);
    EXPECT_NE(copiedTexture, texture);
    EXPECT_EQ(copiedTexture->GetId(), "t1");
    copiedTexture->SetTextureFile("stone.png");
    EXPECT_EQ(texture->GetTextureFile(), "wood.png");
    // Nested property sets stay shared.
    EXPECT_EQ(copy->GetPropertyValue<std::shared_ptr<CPropertySet>>("nested"), nestedSet);
}

TEST(AppearanceInstanceTest, TransformTextureWritesPlacementAndMatrix) {
    CAppearanceInstance instance("a", "Generic");
    const TexturePtr diffuse = Texture("d", "d.png");
    const TexturePtr bump = Texture("b", "b.png");
    instance.SetDiffuseTexture(diffuse);
    instance.SetBumpTexture(bump);
    instance.SetNormalTexture(nullptr);  // skipped, never an error

    // With the empty name the call applies to all textures held directly by the instance. The null
    // normal texture is passed over and does not turn the result into false.
    EXPECT_TRUE(instance.TransformTexture("", 90, CVec2<float>(2, 0), CVec2<float>(0.5f, 0.5f)));
    for (const TexturePtr& texture : {diffuse, bump}) {
        EXPECT_EQ(texture->GetPropertyValue<float>("rotation"), 90.0f);
        EXPECT_EQ(texture->GetPropertyValue<CVec2<float>>("scale"), CVec2<float>(2, 0));  // not clamped
        EXPECT_EQ(texture->GetPropertyValue<CVec2<float>>("offset"), CVec2<float>(0.5f, 0.5f));
        const CMatrix3<float> m = texture->GetPropertyValue<CMatrix3<float>>("transform");
        // The inverse scale is 0.5 across and, for a scale of 0, limited to 100 down. At 90
        // degrees the cosine is 0 and the sine 1, which leaves 100 in element 1 and -0.5 in
        // element 3. Elements 6 and 7 are minus the offset times the inverse scale: -0.5 x 0.5 =
        // -0.25 and -0.5 x 100 = -50.
        const float expected[9] = {0, 100, 0, -0.5f, 0, 0, -0.25f, -50, 1};
        // A tolerance is needed because the cosine of 90 degrees is not exactly 0 in floating
        // point, and the factor of 100 enlarges the remainder.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-4f) << "element " << i;
    }
    EXPECT_EQ(instance.GetNormalTexture(), nullptr);
}

TEST(AppearanceInstanceTest, TransformTextureByName) {
    CAppearanceInstance instance("a", "Generic");
    const TexturePtr diffuse = Texture("d", "d.png");
    instance.SetDiffuseTexture(diffuse);
    // Only the instance's own properties count, not textures nested deeper.
    const TexturePtr deeper = Texture("n", "n.png");
    diffuse->SetBumpTexture(deeper);

    // The instance has no bump texture of its own, only its diffuse texture has one, so the name
    // is not found and nothing is written.
    EXPECT_FALSE(instance.TransformTexture("bump_texture", 0, CVec2<float>(1, 1), CVec2<float>()));
    EXPECT_EQ(diffuse->FindProperty("transform"), nullptr);
    EXPECT_FALSE(instance.TransformTexture("name", 0, CVec2<float>(1, 1), CVec2<float>()));  // not a texture
    EXPECT_TRUE(instance.TransformTexture("diffuse_texture", 0, CVec2<float>(1, 1), CVec2<float>()));
    EXPECT_EQ(deeper->FindProperty("transform"), nullptr);
    EXPECT_EQ(instance.FindProperty("bump_texture"), nullptr);  // never adds a texture
}

TEST(AppearanceInstanceTest, TransformTextureInverseScaleNearZero) {
    struct Case {
        float scale;
        float inverse;
    };
    // The inverse is 1 / scale, limited to 100 either way: 0.02 gives 50, while 0.005 would give
    // 200 and is held at 100. The sign is kept, so -0.005 gives -100, and 0 counts as positive.
    const Case cases[] = {{2, 0.5f}, {0.02f, 50}, {-0.02f, -50}, {0.005f, 100}, {0, 100}, {-0.005f, -100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        CAppearanceInstance instance("a", "Generic");
        const TexturePtr texture = Texture("d", "d.png");
        instance.SetDiffuseTexture(texture);
        // Without rotation elements 0 and 4 are the plain inverse scales, and the offset of 1
        // makes element 6 their negative.
        ASSERT_TRUE(instance.TransformTexture("", 0, CVec2<float>(c.scale, c.scale), CVec2<float>(1, 1)));
        const CMatrix3<float> m = texture->GetPropertyValue<CMatrix3<float>>("transform");
        EXPECT_NEAR(m[0], c.inverse, 1e-3f);
        EXPECT_NEAR(m[4], c.inverse, 1e-3f);
        EXPECT_NEAR(m[6], -c.inverse, 1e-3f);
    }
}

// Scaled copies land in the system temporary folder: each test uses names of its own and
// removes the copies it made.
class ScalingTextureTest : public ::testing::Test {
protected:
    // The error-code form of remove does not throw, which matters in a destructor. A path may be
    // listed twice or already be gone, and both cases are ignored.
    ~ScalingTextureTest() override {
        for (const std::string& path : m_made) {
            boost::system::error_code ec;
            fs::remove(path, ec);
        }
    }

    // A unique file name for an image of this test.
    std::string Name(const std::string& extension = ".png") {
        // Each percent sign becomes a random hexadecimal digit. The copy takes the source's file
        // name inside a folder shared with other programs, so a fixed name could collide with
        // theirs or with a parallel run.
        return fs::unique_path("vernith-scale-%%%%-%%%%-%%%%").string() + extension;
    }

    // ScalingTexture of the path; a result other than the path is removed afterwards.
    std::string Scale(CAppearanceInstance& instance, const std::string& path) {
        const std::string result = instance.ScalingTexture(path);
        // An unchanged path means that no copy was made; listing it would delete the test's source
        // image instead.
        if (result != path) m_made.push_back(result);
        return result;
    }

    void ExpectSize(const std::string& path, unsigned int width, unsigned int height) {
        unsigned int w = 0, h = 0;
        // A failed assertion in a helper leaves only the helper, so the calling test carries on
        // after an unreadable image.
        ASSERT_TRUE(test::ReadImageSize(path, w, h)) << path;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }

    test::CTempFolder m_folder;
    // Files outside the test's own folder, which have to be removed one by one.
    std::vector<std::string> m_made;
};

TEST_F(ScalingTextureTest, LargeImagesFitTheMaximumSize) {
    struct Case {
        unsigned int width, height, scaledWidth, scaledHeight;
    };
    // The longer side becomes 512 and the other is scaled by the same factor and cut to a whole
    // number: 700 x 512 / 1000 = 358.4 gives 358, and 600 x 512 / 2000 = 153.6 gives 153. For 3000
    // x 2 the result is 0.34, which would be 0 and is raised to 1.
    const Case cases[] = {
        {1000, 700, 512, 358}, {600, 2000, 153, 512}, {513, 100, 512, 99},
        {3000, 2, 512, 1},  // never 0 across
        {2, 3000, 1, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string name = Name();
        const std::string source = m_folder / name;
        test::WriteImage(source, c.width, c.height);
        CAppearanceInstance instance("a", "Generic");
        const std::string result = Scale(instance, source);
        EXPECT_EQ(result, platform::TempFolder() + name);
        ExpectSize(result, c.scaledWidth, c.scaledHeight);
        ExpectSize(source, c.width, c.height);  // the source stays as it was
    }
}

TEST_F(ScalingTextureTest, PathUnchangedWhenNothingIsWritten) {
    const std::string name = Name();
    const std::string fitting = m_folder / name;
    // Exactly the maximum on both sides still fits, so this is the largest image that needs no
    // copy.
    test::WriteImage(fitting, 512, 512);
    CAppearanceInstance instance("a", "Generic");
    EXPECT_EQ(Scale(instance, fitting), fitting);
    EXPECT_FALSE(fs::exists(platform::TempFolder() + name));

    const std::string broken = m_folder / Name();
    // A file that is no image, a missing file and an empty path all give the path back, so callers
    // can use the result without checking for an error.
    test::WriteFile(broken, "not an image");
    EXPECT_EQ(Scale(instance, broken), broken);
    const std::string missing = m_folder / Name();
    EXPECT_EQ(Scale(instance, missing), missing);
    EXPECT_EQ(Scale(instance, ""), "");
}

TEST_F(ScalingTextureTest, PathUnchangedWithoutATemporaryFolder) {
    const std::string name = Name();
    const std::string source = m_folder / name;
    test::WriteImage(source, 1024, 1024);
    test::WriteFile(m_folder / "a-file", "not a folder");
    // Two ways for the configured folder to be unusable: it does not exist, or the path names a
    // regular file.
    for (const std::string& tmpDir : {m_folder / "missing", m_folder / "a-file"}) {
        SCOPED_TRACE(tmpDir);
        const test::CTempFolderOverride temporary(tmpDir);
        CAppearanceInstance instance("a", "Generic");
        // Giving the source back is the only accepted outcome here, even though TempFolder itself
        // falls back to /tmp for other callers.
        EXPECT_EQ(Scale(instance, source), source);
        // No other folder takes the copy in its place.
        EXPECT_FALSE(fs::exists("/tmp/" + name));
        EXPECT_FALSE(fs::exists(tmpDir + "/" + name));
        // The writers that may fall back still get a folder.
        EXPECT_EQ(platform::TempFolder(), "/tmp/");
    }
}

TEST_F(ScalingTextureTest, ALinkUnderTheCopysNameIsReplacedNotFollowed) {
    const std::string name = Name();
    const std::string source = m_folder / name;
    test::WriteImage(source, 1024, 1024);
    // A link planted in the temporary folder under the name the copy will take.
    test::CTempFolder shared;
    test::WriteFile(m_folder / "victim.txt", "keep me");
    // If the copy were written by simply opening this path, the image data would go through the
    // link and overwrite the text file.
    fs::create_symlink(m_folder / "victim.txt", shared.Path() / name);
    const test::CTempFolderOverride temporary(shared.String());
    CAppearanceInstance instance("a", "Generic");
    const std::string copy = Scale(instance, source);
    EXPECT_EQ(copy, shared.String() + "/" + name);
    // The link itself has to be gone: the name must now belong to a regular file holding the
    // scaled image, with the link's former target unchanged.
    EXPECT_FALSE(fs::is_symlink(copy));
    ExpectSize(copy, 512, 512);
    EXPECT_EQ(test::ReadFile(m_folder / "victim.txt"), "keep me");
}

TEST_F(ScalingTextureTest, AnotherUserRacingForTheCopysNameNeverGetsItWrittenThroughALink) {
    // Root is needed to hand files to another user and to run the two children under different
    // identities.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as two users";
    using Clock = std::chrono::steady_clock;
    const std::string shared = m_folder / "shared";
    test::MakeSharedFolder(shared);
    // The caller's own folder holds the image and a file that must never change.
    const std::string mine = m_folder / "mine";
    const std::string name = Name();
    const std::string source = mine + "/" + name;
    const std::string precious = mine + "/precious.txt";
    // Larger than 512 on both sides, so that each call has to attempt a copy.
    test::WriteImage(source, 600, 600);
    test::WriteFile(precious, "keep me");
    // The files belong to the caller, who may therefore write to them. A write through the link
    // would really change the text file instead of being stopped by missing permission, so the
    // check below can notice it.
    for (const std::string& path : {mine, source, precious})
        ASSERT_EQ(::chown(path.c_str(), test::kFirstUser, test::kFirstUser), 0);
    const std::string copy = shared + "/" + name;
    // Set before the children start, so that the calling child scales into the shared folder.
    const test::CTempFolderOverride temporary(shared);

    // The other user puts a file of its own under the copy's name, and then, in turn, a link
    // to the caller's file: the caller may find the file and write while the link stands.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    // This child alternates between a plain file and a link under the copy's name, with a short
    // pause after each, so that the caller meets both states and the changes between them. Its own
    // end time stops it even if the parent never gets to the kill below.
    const pid_t other = test::StartChild(
        [&] {
            while (Clock::now() < end) {
                ::unlink(copy.c_str());
                // O_EXCL makes the open fail when the name exists, even as a link, so this child
                // creates a file of its own and never opens the caller's copy.
                const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (fd >= 0) ::close(fd);
                ::usleep(200);
                ::unlink(copy.c_str());
                ::symlink(precious.c_str(), copy.c_str());
                ::usleep(200);
            }
            return 0;
        },
        test::AsUser(test::kSecondUser));
    ASSERT_GT(other, 0);
    // Assertions made in a child process would not reach the parent's test result, so the outcome
    // is returned as a code: 0 for success, 1 for a changed text file, 2 for a copy that is not
    // the caller's own regular file.
    const int result = test::RunInChild(
        [&] {
            CAppearanceInstance instance("a", "Generic");
            // Two seconds lie within the other child's five, so the name stays contested during
            // the whole loop.
            for (const Clock::time_point stop = Clock::now() + std::chrono::seconds(2); Clock::now() < stop;) {
                const std::string scaled = instance.ScalingTexture(source);
                // Checked before the result is looked at, because the file must stay unchanged
                // also when the call gave up and returned the source.
                if (test::ReadFile(precious) != "keep me") return 1;
                if (scaled == source) continue;  // the other user held the name
                struct stat status;
                // lstat describes the entry itself, not what a link points to. A link left under
                // the name, or a file of the other user, is therefore told apart from a copy the
                // caller wrote.
                if (scaled != copy || ::lstat(copy.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
                    status.st_uid != static_cast<uid_t>(test::kFirstUser))
                    return 2;
                ::unlink(copy.c_str());  // free for the other user again
            }
            return 0;
        },
        test::AsUser(test::kFirstUser));
    ::kill(other, SIGKILL);
    // Waiting makes sure that the child is gone before the folders are listed, so nothing changes
    // during the last checks.
    test::WaitForChild(other);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(test::ReadFile(precious) == "keep me");
    // No partly written file may be left next to the source.
    EXPECT_EQ(test::EntryNames(mine), (std::vector<std::string>{"precious.txt", name}));
    // The shared folder may be empty or still hold the other user's last entry, but a leftover
    // under any other name would be an unfinished copy.
    for (const std::string& entry : test::EntryNames(shared)) EXPECT_EQ(entry, name);
}

TEST_F(ScalingTextureTest, MaximumSizeAndZeroRefused) {
    const std::string name = Name();
    const std::string source = m_folder / name;
    test::WriteImage(source, 600, 400);
    CAppearanceInstance instance("a", "Generic");
    // One zero refuses the whole call, so the valid width of 300 is not taken either. The next
    // size shows this: 400 x 512 / 600 = 341.3, cut to 341.
    instance.SetMaxSize(300, 0);  // refused: the maximum stays 512 x 512
    ExpectSize(Scale(instance, source), 512, 341);
    instance.SetMaxSize(100, 200);
    // The tighter side decides: the width allows a factor of 1/6 and the height 1/2, so 600 x 400
    // becomes 100 x 66. The copy has the same path as the one before and replaces it.
    ExpectSize(Scale(instance, source), 100, 66);
    // A clone starts again from 512 x 512.
    ExpectSize(Scale(*instance.Clone("b"), source), 512, 341);
}

TEST_F(ScalingTextureTest, FileNameFollowsTheLastSeparatorOfEitherKind) {
    // A folder whose name holds a backslash: the name after the last slash is the file name.
    const std::string name = Name();
    // Here the slash comes last, so the backslash before it is just part of a folder's name.
    const std::string source = m_folder / ("dir\\sub/" + name);
    test::WriteImage(source, 1024, 1024);
    CAppearanceInstance instance("a", "Generic");
    const std::string result = Scale(instance, source);
    EXPECT_EQ(result, platform::TempFolder() + name);
    ExpectSize(result, 512, 512);

    // A backslash after the last slash ends the folder part too.
    const std::string name2 = Name();
    // On this platform the file's name really contains the backslash, and the copy is still named
    // after the part behind it.
    const std::string source2 = m_folder / ("prefix\\" + name2);
    test::WriteImage(source2, 1024, 1024);
    EXPECT_EQ(Scale(instance, source2), platform::TempFolder() + name2);
}

TEST_F(ScalingTextureTest, CopyNeverReplacesItsSource) {
    const std::string name = Name();
    // The source already lies where copies go, so the usual target path would be the source itself
    // and writing there would destroy the full-size image.
    const std::string source = platform::TempFolder() + name;
    // Listed by hand, since Scale records the copies but not a source outside the test's folder.
    m_made.push_back(source);
    test::WriteImage(source, 1024, 800);
    CAppearanceInstance instance("a", "Generic");
    const std::string result = Scale(instance, source);
    // The copy has to take another name in the same folder and keep the extension. The sizes below
    // show that the source is still 1024 x 800 and the copy is half of that.
    EXPECT_NE(result, source);
    EXPECT_EQ(fs::path(result).parent_path(), fs::path(source).parent_path());
    EXPECT_EQ(fs::path(result).extension(), ".png");
    ExpectSize(source, 1024, 800);
    ExpectSize(result, 512, 400);
}

}  // namespace
}  // namespace qel
