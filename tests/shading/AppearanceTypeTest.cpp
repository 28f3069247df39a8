/*
 * Checks how an appearance type picks its shader parts, how the process-wide registry keeps types
 * by name, and how the manager hands previews and translations to the type of an appearance's
 * category. The tests of the Previews fixture start a manager on a temporary root and work on an
 * appearance made from its Generic template. Recording subclasses of the previewer and the
 * translator stand at the end of the call chain, so a test can compare the exact calls that
 * arrived.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tavrel/StateSet.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearancePreviewer.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceType.h"
#include "CAppearanceTypeManager.h"
#include "CPropertyValue.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using Lod = CAppearanceLibraryManager::EnShaderLevelOfDetail;
using List = std::vector<std::string>;

TEST(AppearanceType, LevelOfDetailChoosesItsListOrFallsBackToTheFullOne) {
    CAppearanceType type("T");
    type.SetProgramParts({"full_a", "full_b"});
    type.SetProgramPartsStandard({"std"});
    struct Case {
        Lod lod;
        List expected;
        bool assembles;
    };
    const Case cases[] = {
        {CAppearanceLibraryManager::LodFull, {"full_a", "full_b"}, true},
        {CAppearanceLibraryManager::LodFast, {"full_a", "full_b"}, true},  // empty fast list: never the standard one
        {CAppearanceLibraryManager::LodStandard, {"std"}, false},
        {static_cast<Lod>(7), {"full_a", "full_b"}, true},
    };
    // With no fast list set, LodFast gives the full list, and so does 7, a value that matches none
    // of the named levels. Only the standard list, used as it is, needs no assembling.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lod));
        EXPECT_EQ(type.GetProgramParts(c.lod), c.expected);
        EXPECT_EQ(type.NeedAssembling(c.lod), c.assembles);
    }
    // A type without any parts has nothing to assemble, so the full level alone does not make
    // NeedAssembling true.
    CAppearanceType empty("E");
    EXPECT_TRUE(empty.GetProgramParts(CAppearanceLibraryManager::LodFull).empty());
    EXPECT_FALSE(empty.NeedAssembling(CAppearanceLibraryManager::LodFull));
}

TEST(AppearanceTypeManager, FirstRegistrationOfANameWins) {
    CAppearanceTypeManager& registry = CAppearanceTypeManager::Instance();
    const auto simple = registry.FindType("Simple");
    ASSERT_NE(simple, nullptr) << "the built-in type registers itself while the library loads";
    // A second type under a taken name is refused, and the lookup afterwards must still give the
    // very same object, not merely an equal one.
    EXPECT_FALSE(registry.RegisterType(std::make_shared<CAppearanceType>("Simple")));
    EXPECT_EQ(registry.FindType("Simple"), simple);
    EXPECT_FALSE(registry.RegisterType(nullptr));

    // The registry lives as long as the process: a name of its own for every run of the test.
    static int run = 0;
    const std::string name = "FirstWinsTestType" + std::to_string(++run);
    auto first = std::make_shared<CAppearanceType>(name);
    EXPECT_TRUE(registry.RegisterType(first));
    EXPECT_FALSE(registry.RegisterType(std::make_shared<CAppearanceType>(name)));
    EXPECT_EQ(registry.FindType(name), first);
    // Lookup is case-sensitive: on the first run "FirstWinsTestType1" is registered, and
    // "firstwinstesttype1" finds nothing.
    EXPECT_EQ(registry.FindType("firstwinstesttype" + std::to_string(run)), nullptr);
}

// Keeps the order of the preview calls in m_calls. A texture's path is part of its entry, while a
// colour's value goes to m_color and is overwritten by the next one.
class CRecordingPreviewer : public CAppearancePreviewer {
public:
    void SetPreviewColor(const CVec4<float>& color) override { m_calls.push_back("color"); m_color = color; }
    void SetPreviewTexture(const std::string& path) override { m_calls.push_back("texture:" + path); }
    std::vector<std::string> m_calls;
    CVec4<float> m_color;
};

// The root's files must be written before Initialize reads them. Members are destroyed in reverse
// order, so the appearance goes first, then the manager, and the folder object outlives both.
class Previews : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteRoot(m_root.String());
        ASSERT_TRUE(m_manager.Initialize(m_root.String(), GLSL));
        m_instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Generic"), "p");
        ASSERT_NE(m_instance, nullptr);
    }
    test::CTempFolder m_root;
    CAppearanceLibraryManager m_manager;
    std::shared_ptr<CAppearanceInstance> m_instance;
};

// The Generic type lists "diffuse_texture" before "diffuse_color" for previews. The template's
// texture names no file, so the search moves on and the colour is the single call made.
TEST_F(Previews, TextureWithoutFileFallsThroughToTheColour) {
    CRecordingPreviewer previewer;
    ASSERT_TRUE(m_manager.Preview(*m_instance, &previewer));
    EXPECT_EQ(previewer.m_calls, List{"color"});
    EXPECT_EQ(previewer.m_color, CVec4<float>(0.5f, 0.5f, 0.5f, 1));
}

// The first usable property ends the search: once the texture has a file name, the colour is not
// sent, even when that file cannot be found.
TEST_F(Previews, TextureFileIsResolvedAndTheColourNotSent) {
    m_instance->GetDiffuseTexture()->SetTextureFile("wood.png");
    CRecordingPreviewer previewer;
    ASSERT_TRUE(m_manager.Preview(*m_instance, &previewer));
    EXPECT_EQ(previewer.m_calls, List{"texture:" + m_root.String() + "/Textures/wood.png"});

    // A file that cannot be found still counts, with an empty path.
    m_instance->GetDiffuseTexture()->SetTextureFile("absent.png");
    // A fresh recorder, so the call from the first preview does not mix with this one.
    CRecordingPreviewer missing;
    ASSERT_TRUE(m_manager.Preview(*m_instance, &missing));
    EXPECT_EQ(missing.m_calls, List{"texture:"});
}

TEST_F(Previews, NothingUsableGivesFalse) {
    m_instance->RemoveProperty("diffuse_color");
    m_instance->RemoveProperty("diffuse_texture");
    CRecordingPreviewer previewer;
    EXPECT_FALSE(m_manager.Preview(*m_instance, &previewer));
    EXPECT_TRUE(previewer.m_calls.empty());

    // A "color3" value is passed over.
    m_instance->SetProperty("diffuse_color", CPropertyValue::Create(CVec3<float>(1, 1, 1)));
    // The colour is read as a four-component value, so a three-component one under the right name
    // counts as nothing usable.
    EXPECT_FALSE(m_manager.Preview(*m_instance, &previewer));

    // No type is registered for this category, so the preview fails before the previewer is
    // called.
    CAppearanceInstance unknown("u", "NoSuchCategory");
    EXPECT_FALSE(m_manager.Preview(unknown, &previewer));
    EXPECT_TRUE(previewer.m_calls.empty());
}

TEST_F(Previews, SimpleTypePreviewsItsDiffuseColour) {
    CAppearanceInstance simple("s", "Simple");
    CRecordingPreviewer previewer;
    EXPECT_TRUE(m_manager.Preview(simple, &previewer));
    EXPECT_EQ(previewer.m_calls, List{"color"});
    // This appearance was constructed directly, not from the root's template, and its colour
    // arrives equal to a default-constructed CVec4.
    EXPECT_EQ(previewer.m_color, CVec4<float>());
}

TEST_F(Previews, StartUpRegistersTheTypeThatATemplatesShaderNames) {
    const auto type = CAppearanceTypeManager::Instance().FindType("Generic");
    ASSERT_NE(type, nullptr);
    // Vector comparison also checks the order of the parts, not just which ones are present.
    EXPECT_EQ(type->GetProgramParts(), (List{"generic_vertex", "diffuse_map", "normal_map", "phong_lighting"}));
    EXPECT_EQ(type->GetProgramPartsFast(), (List{"generic_vertex", "phong_lighting"}));
    EXPECT_EQ(type->GetPreviewIds(), (List{"diffuse_texture", "diffuse_color"}));
    EXPECT_TRUE(type->GetProgramPartsStandard().empty());
}

// Records which path the type registry chose.
class CRecordingTranslator : public CAppearanceTranslator {
public:
    using CAppearanceTranslator::CAppearanceTranslator;
    // Both overrides only note the call and report success, so a true result from Translate shows
    // the dispatch and not a real translation.
    bool ToPhongAppearance(const CAppearanceInstance&) override { m_calls.push_back("phong"); return true; }
    bool ToShaderAppearance(const CAppearanceInstance&) override { m_calls.push_back("shader"); return true; }
    List m_calls;
};

// Simple goes to the Phong path and Generic to the shader path. The unknown category returns false
// without reaching the translator, which is why two entries remain after three calls.
TEST_F(Previews, TranslationIsDispatchedByCategory) {
    CRefPtr<CStateSet> stateSet(new CStateSet());
    CRecordingTranslator translator(m_manager, stateSet.get());
    EXPECT_TRUE(m_manager.Translate(CAppearanceInstance("s", "Simple"), &translator));
    EXPECT_TRUE(m_manager.Translate(*m_instance, &translator));
    EXPECT_FALSE(m_manager.Translate(CAppearanceInstance("u", "NoSuchCategory"), &translator));
    EXPECT_EQ(translator.m_calls, (List{"phong", "shader"}));
}

TEST_F(Previews, TranslationsWithoutAStateSetReturnFalseAndTouchNothing) {
    const CAppearanceInstance simple("s", "Simple");
    // What a shader translation writes: "enableNormal" where it is absent, and the alpha of
    // "diffuse_color".
    const auto written = [this] {
        return std::make_pair(m_instance->FindProperty("enableNormal") != nullptr,
                              m_instance->GetPropertyValue<CVec4<float>>("diffuse_color"));
    };
    // The template's colour has alpha 1, so an alpha worked out from 0.25 would stand out in the
    // comparison at the end.
    m_instance->SetProperty("transparent", CPropertyValue::Create(0.25f));
    const auto before = written();
    // "enableNormal" has to be absent at the start, otherwise a translation that adds it could not
    // be noticed.
    ASSERT_FALSE(before.first);
    CRecordingTranslator recording(m_manager, nullptr);
    CAppearanceTranslator translator(m_manager, nullptr);
    const CAppearanceInstance* const instances[] = {&simple, m_instance.get()};
    for (const CAppearanceInstance* instance : instances) {
        SCOPED_TRACE(instance->GetCategory());
        // The null state set is tried at each level: the registry without a translator, the
        // registry with a translator that has no state set, and the two translator methods called
        // directly. Both categories take part, so the Phong and the shader route are covered.
        EXPECT_FALSE(CAppearanceTypeManager::Instance().Translate(*instance, m_manager, nullptr));
        EXPECT_FALSE(CAppearanceTypeManager::Instance().Translate(*instance, m_manager, &recording));
        EXPECT_FALSE(translator.ToPhongAppearance(*instance));
        EXPECT_FALSE(translator.ToShaderAppearance(*instance));
    }
    // The recorder would have returned true, so the false results and the empty list show that the
    // registry refuses before it calls the translator.
    EXPECT_TRUE(recording.m_calls.empty());
    // The shader path writes nothing into the appearance either.
    const auto after = written();
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second.w, before.second.w);
}

}  // namespace
}  // namespace qel
