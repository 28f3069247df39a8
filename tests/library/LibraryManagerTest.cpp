/*
 * Runs the library manager against throwaway root folders on disk and checks start-up, path
 * lookup, instances built from templates, environment map levels, localisation and editing forms.
 * Most tests write a root, change some of its files, call Initialize and then question the
 * manager. Start-up reads the folder, so a change must come before that call unless the test is
 * about what a later change does. The fixtures do the writing and the start-up in SetUp. The
 * texture cache and the type registry are shared by the whole process, so tests that touch them
 * look textures up by name or put back what they took.
 */
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <kernou/LogManager.h>
#include <kernou/StringTrans.h>
#include <tavrel/Image.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureManager.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CAppearanceTemplate.h"
#include "CAppearanceTranslator.h"
#include "CAppearanceUI.h"
#include "CAppearanceUIBuilder.h"
#include "CAppearanceUIManager.h"
#include "CPropertyTypeTrait.h"
#include "support/AppearanceReference.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

namespace fs = boost::filesystem;
using test::CTempFolder;
using test::WriteFile;
using test::WriteRoot;

// The baseline that the failing cases below depart from. The two templates are Generic and Bitmap,
// forms are found by file name, and the sky box gives one image for each of its six faces.
TEST(LibraryManagerStartup, SucceedsOnACompleteRoot) {
    CTempFolder root;
    WriteRoot(root.String());
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.GetLibraryPath(), root.String());
    EXPECT_EQ(manager.GetTextureLibraryPath(), root.String() + "/Textures");
    EXPECT_EQ(manager.GetFavoriteLibraryTexturePath(), GStdStringTrans::StringToWString(root.String() + "/Favorite Textures"));
    EXPECT_EQ(manager.templateCount(), 2);
    EXPECT_NE(manager.FindTemplate("Generic"), nullptr);
    // The category is matched with its letter case, so "generic" does not reach the template
    // registered as "Generic".
    EXPECT_EQ(manager.FindTemplate("generic"), nullptr);
    EXPECT_NE(manager.GetUIManager()->Find("GenericUI.json"), nullptr);
    EXPECT_EQ(manager.GetEnvironmentImageList().size(), 6u);
    // A later call neither reads again nor fails.
    fs::remove_all(root.Path() / "schemas");
    // With the schemas folder gone, a fresh reading would give false, as the "no schemas folder"
    // case below shows. True therefore means that the finished start-up was remembered.
    EXPECT_TRUE(manager.Initialize(root.String(), GLSL));
}

// One way to leave a root incomplete. The options steer what WriteRoot writes, while
// removeTemplates deletes the schema files afterwards, so that the schemas folder exists but holds
// no template.
struct FailureCase {
    const char* name;
    test::RootOptions options;
    bool removeTemplates;
};

// Each case uses one manager for all three calls, because the point is that the same object can
// recover: false, false again, then true once the missing piece is there.
TEST(LibraryManagerStartup, EachMissingPieceFailsAndALaterCallTriesAgain) {
    test::RootOptions noSchemas;
    noSchemas.schemas = false;
    test::RootOptions noTextures;
    noTextures.textures = false;
    const FailureCase cases[] = {
        {"no schemas folder", noSchemas, false},
        {"no template", test::RootOptions(), true},
        {"no texture library folder", noTextures, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder root;
        WriteRoot(root.String(), c.options);
        // Both schema files have to go. The folder stays, so the failure comes from having no
        // template and not from a missing folder.
        if (c.removeTemplates) {
            fs::remove(root.Path() / "schemas/Generic.schema");
            fs::remove(root.Path() / "schemas/Bitmap.schema");
        }
        CAppearanceLibraryManager manager;
        EXPECT_FALSE(manager.Initialize(root.String(), GLSL));
        // If the first failure were remembered as a finished start-up, this call would return true
        // at once without looking at the folder.
        EXPECT_FALSE(manager.Initialize(root.String(), GLSL)) << "a failed start-up must not count as done";
        // Once the root is complete, the next call succeeds.
        WriteRoot(root.String());
        EXPECT_TRUE(manager.Initialize(root.String(), GLSL));
    }
}

// A missing folder makes start-up return false, but a plain file under the folder's name makes the
// listing throw. The options leave the real folder out so that WriteFile can put a file in its
// place.
TEST(LibraryManagerStartup, FolderPathsThatAreFilesFailWhenListed) {
    const struct {
        const char* folder;
        test::RootOptions options;
    } cases[] = {
        {"Textures", test::RootOptions{true, false, false}},
        {"schemas", test::RootOptions{false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        CTempFolder root;
        WriteRoot(root.String(), c.options);
        WriteFile(root / c.folder, "not a folder");
        CAppearanceLibraryManager manager;
        EXPECT_THROW(manager.Initialize(root.String(), GLSL), fs::filesystem_error);
        // The root path is stored before the folders are listed, so it can be read even after the
        // exception.
        EXPECT_EQ(manager.GetLibraryPath(), root.String());
    }
}

// Start-up does not roll back when it fails: templates, forms and libraries registered before the
// failing step stay visible until the next run removes them.
TEST(LibraryManagerStartup, ARunAfterAFailureKeepsNothingOfTheFailedRoot) {
    // The first root gets as far as its libraries, then fails without a texture library.
    CTempFolder failed;
    WriteRoot(failed.String(), test::RootOptions{true, false, false});
    WriteFile(failed / "schemas/OnlyHere.schema", R"({"category": "OnlyHere"})");
    WriteFile(failed / "schemas/OnlyHere.json", R"({"title": "x"})");
    // The library files are named relative to the root, which is why they are written directly
    // into it below.
    WriteFile(failed / "Config.json", R"({"system_library": ["system.mlib"], "lighting_library": ["lighting.mlib"],)"
                                      R"( "user_library": ["user.mlib"]})");
    // The second text becomes the library's "id". Lookup goes by that identifier and not by the
    // file name, so user.mlib is found as "Customer Library".
    const std::pair<const char*, const char*> libraries[] = {
        {"system.mlib", "System"}, {"lighting.mlib", "Lighting"}, {"user.mlib", "Customer Library"}};
    for (const auto& library : libraries)
        WriteFile(failed / library.first, std::string(R"({"name": "x", "id": ")") + library.second + R"(", "instances": []})");
    CAppearanceLibraryManager manager;
    ASSERT_FALSE(manager.Initialize(failed.String(), GLSL));
    // These three checks show that the failed run did register something. Without them, the null
    // checks after the second run could pass for nothing.
    ASSERT_NE(manager.FindTemplate("OnlyHere"), nullptr);
    ASSERT_NE(manager.FindUserAppearanceLibrary("Customer Library"), nullptr);
    ASSERT_NE(manager.GetSystemLibrary(), nullptr);

    CTempFolder root;
    WriteRoot(root.String());
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.GetLibraryPath(), root.String());
    // A template left over from the first root would make this three.
    EXPECT_EQ(manager.templateCount(), 2);
    EXPECT_EQ(manager.FindTemplate("OnlyHere"), nullptr);
    EXPECT_EQ(manager.GetUIManager()->Find("OnlyHere.json"), nullptr);
    EXPECT_EQ(manager.userLibraryCount(), 0);
    // The second root registers no system or lighting library, so nothing overwrites the old
    // pointers. Null here means that the new run reset them itself.
    EXPECT_EQ(manager.GetSystemLibrary(), nullptr);
    EXPECT_EQ(manager.GetLightingLibrary(), nullptr);
}

// The counterpart of the test before. Emptying the registries completely would lose the host's
// entries and leaving them alone would keep those of the failed root, so the second run has to
// tell the two apart.
TEST(LibraryManagerStartup, ARunAfterAFailureKeepsWhatTheHostRegisteredMeanwhile) {
    // Each failed root registers libraries and an editing form of its own: one fails for want
    // of a texture library, the other raises while its lighting library is read.
    const char* const kRaising = R"({"name": "x", "id": "Lighting", "instances": [)"
                                 R"({"template": "Generic", "id": "a", "shininess": "not a number"}]})";
    // The raising text works because Generic declares shininess as a float, so "not a number" goes
    // through a lexical cast that throws. That case uses an otherwise complete root, while the
    // other one lacks only its texture library.
    const struct {
        const char* label;
        test::RootOptions options;
        const char* lighting;
        bool raises;
    } cases[] = {
        {"fails", test::RootOptions{true, false, false}, R"({"name": "x", "id": "Lighting", "instances": []})", false},
        {"raises", test::RootOptions(), kRaising, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CTempFolder failed;
        WriteRoot(failed.String(), c.options);
        WriteFile(failed / "schemas/OnlyHere.json", R"({"title": "x"})");
        WriteFile(failed / "Config.json", R"({"system_library": ["system.mlib"], "lighting_library": ["lighting.mlib"],)"
                                          R"( "user_library": ["user.mlib"]})");
        WriteFile(failed / "system.mlib", R"({"name": "x", "id": "System", "instances": []})");
        WriteFile(failed / "lighting.mlib", c.lighting);
        // The identifier "Failed" differs from the host's "Host Library", so the lookups at the
        // end can tell whose entry survived.
        WriteFile(failed / "user.mlib", R"({"name": "x", "id": "Failed", "instances": []})");
        CAppearanceLibraryManager manager;
        if (c.raises)
            ASSERT_THROW(manager.Initialize(failed.String(), GLSL), boost::bad_lexical_cast);
        else
            ASSERT_FALSE(manager.Initialize(failed.String(), GLSL));
        // The system library is registered before the failing step in both cases, so there is an
        // entry that the next run has to remove.
        ASSERT_NE(manager.GetSystemLibrary(), nullptr);

        // What the host may do with the manager alone before it runs the start-up again.
        auto hostLibrary = std::make_shared<CAppearanceLibrary>();
        // User libraries are keyed by identifier, so it is set before the library is registered.
        hostLibrary->SetId("Host Library");
        ASSERT_TRUE(manager.AddUserAppearanceLibrary(hostLibrary));
        const auto hostForm = std::make_shared<CAppearanceUI>("HostUI.json");
        manager.GetUIManager()->Add(hostForm);

        CTempFolder root;
        WriteRoot(root.String());
        ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
        EXPECT_EQ(manager.GetSystemLibrary(), nullptr);
        EXPECT_EQ(manager.GetLightingLibrary(), nullptr);
        EXPECT_EQ(manager.FindUserAppearanceLibrary("Failed"), nullptr);
        EXPECT_EQ(manager.GetUIManager()->Find("OnlyHere.json"), nullptr);
        // Compares pointers: the host's own object must still be registered, not a copy or a
        // library read again under the same identifier.
        EXPECT_EQ(manager.FindUserAppearanceLibrary("Host Library"), hostLibrary);
        // Only the host's library counts. "Failed" has been removed and the complete root adds no
        // user library.
        EXPECT_EQ(manager.userLibraryCount(), 1);
        EXPECT_EQ(manager.GetUIManager()->Find("HostUI.json"), hostForm);
        EXPECT_NE(manager.GetUIManager()->Find("GenericUI.json"), nullptr);
    }
}

// An empty root is answered with false and not with an exception, and the stored path stays empty.
TEST(LibraryManagerStartup, EmptyRootIsRefused) {
    CAppearanceLibraryManager manager;
    EXPECT_FALSE(manager.Initialize("", GLSL));
    EXPECT_EQ(manager.GetLibraryPath(), "");
}

// Each file breaks one condition: the two Upper files have an extension in capitals, and the two
// under sub lie one level too deep. Start-up must succeed and pass over all four.
TEST(LibraryManagerStartup, OnlyExactExtensionsDirectlyInTheSchemasFolderAreRead) {
    CTempFolder root;
    WriteRoot(root.String());
    WriteFile(root / "schemas/Upper.SCHEMA", R"({"category": "Upper"})");
    WriteFile(root / "schemas/sub/Nested.schema", R"({"category": "Nested"})");
    WriteFile(root / "schemas/sub/NestedUI.json", R"({"title": "x"})");
    WriteFile(root / "schemas/Upper.JSON", R"({"title": "x"})");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.FindTemplate("Upper"), nullptr);
    EXPECT_EQ(manager.FindTemplate("Nested"), nullptr);
    EXPECT_EQ(manager.GetUIManager()->Find("NestedUI.json"), nullptr);
    EXPECT_EQ(manager.GetUIManager()->Find("Upper.JSON"), nullptr);
}

TEST(LibraryManagerStartup, FirstTemplateOfACategoryWins) {
    CTempFolder root;
    WriteRoot(root.String());
    WriteFile(root / "schemas/Second.schema", R"({"category": "Generic", "ui": "Other.json"})");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    // Three schema files but two categories: the second Generic file is passed over without making
    // start-up fail.
    EXPECT_EQ(manager.templateCount(), 2);
    // Listing order decides which file is met first; only one of them is registered.
    const std::string ui = manager.FindTemplate("Generic")->GetAppearanceUI();
    EXPECT_TRUE(ui == "GenericUI.json" || ui == "Other.json");
}

// Destroy empties the registries but does not undo the memory of a finished start-up.
TEST(LibraryManagerStartup, DestroyEmptiesRegistriesAndKeepsTheRoot) {
    CTempFolder root;
    WriteRoot(root.String());
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    auto library = std::make_shared<CAppearanceLibrary>();
    library->SetId("lib");
    ASSERT_TRUE(manager.AddUserAppearanceLibrary(library));
    manager.Destroy();
    EXPECT_EQ(manager.templateCount(), 0);
    EXPECT_EQ(manager.userLibraryCount(), 0);
    // Returns true without reading the folder again, because the start-up still counts as done.
    // The template count below therefore stays at zero although the schema files are still on
    // disk.
    EXPECT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.templateCount(), 0);
}

TEST(LibraryManager, UserLibrariesAreKeyedByIdentifierAndFirstWins) {
    CAppearanceLibraryManager manager;
    // A null library is refused with false and not stored, so the count further down is still one.
    EXPECT_FALSE(manager.AddUserAppearanceLibrary(nullptr));
    auto first = std::make_shared<CAppearanceLibrary>();
    first->SetId("a");
    auto second = std::make_shared<CAppearanceLibrary>();
    second->SetId("a");
    EXPECT_TRUE(manager.AddUserAppearanceLibrary(first));
    // A different object under the same identifier is refused, and the lookup below must still
    // give the first one.
    EXPECT_FALSE(manager.AddUserAppearanceLibrary(second));
    EXPECT_EQ(manager.FindUserAppearanceLibrary("a"), first);
    EXPECT_EQ(manager.userLibraryCount(), 1);
    EXPECT_FALSE(manager.DeleteUserAppearanceLibrary("b"));
    EXPECT_TRUE(manager.DeleteUserAppearanceLibrary("a"));
    EXPECT_EQ(manager.FindUserAppearanceLibrary("a"), nullptr);
}

// A copy is shallow: the comparisons are between pointers, so templates, the form registry and the
// sky-box images are the same objects in both managers.
TEST(LibraryManager, CopiesShareTemplatesAndLibraries) {
    CTempFolder root;
    WriteRoot(root.String());
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    CAppearanceLibraryManager copy(manager);
    EXPECT_EQ(copy.FindTemplate("Generic"), manager.FindTemplate("Generic"));
    EXPECT_EQ(copy.GetUIManager(), manager.GetUIManager());
    ASSERT_EQ(copy.GetEnvironmentImageList().size(), 6u);
    EXPECT_EQ(copy.GetEnvironmentImageList()[0], manager.GetEnvironmentImageList()[0]);
}

// The full order is the name as given, the user folder, the favourite folder, then the texture
// library; an empty string means that none holds a regular file. The test adds its copies of
// wood.png from the last candidate towards the first, so each new file must hide the one found
// before.
TEST(LibraryManager, ResolvePathTriesItsCandidatesInOrder) {
    CTempFolder root;
    WriteRoot(root.String());
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));

    // Only the texture library holds it.
    EXPECT_EQ(manager.ResolvePath("wood.png"), root.String() + "/Textures/wood.png");
    // The name itself comes first; a folder of that name is skipped.
    EXPECT_EQ(manager.ResolvePath(root / "Textures/wood.png"), root / "Textures/wood.png");
    EXPECT_EQ(manager.ResolvePath("skybox"), "");
    EXPECT_EQ(manager.ResolvePath("absent.png"), "");

    // The favourite folder comes before the texture library.
    fs::create_directories(root.Path() / "Favorite Textures");
    test::WriteImage(root / "Favorite Textures/wood.png", 2, 2);
    EXPECT_EQ(manager.ResolvePath("wood.png"), root.String() + "/Favorite Textures/wood.png");

    // The user folder comes before both; it is created when missing.
    const std::string user = root / "user textures";
    manager.SetUserLibraryTexturePath(GStdStringTrans::StringToWString(user));
    EXPECT_TRUE(fs::is_directory(user));
    test::WriteImage(user + "/wood.png", 2, 2);
    EXPECT_EQ(manager.ResolvePath("wood.png"), user + "/wood.png");
}

// An empty folder text joined with "/" and a name such as probe.png gives "/probe.png", an
// absolute path. The probe file really exists at that place, so a lookup that does not skip unset
// folders would find it.
TEST(LibraryManager, ResolvePathSkipsFoldersThatAreNotSet) {
    // A file at the file-system root must not be found through a folder that is not set.
    const fs::path probe = fs::path("/") / fs::unique_path("vernith-probe-%%%%-%%%%.png");
    boost::system::error_code ec;
    { std::ofstream out(probe.string()); }
    // Without the right to write there, no probe file exists and the lookup would return an empty
    // string in any case. Skipping avoids a pass that proves nothing.
    if (!fs::is_regular_file(probe, ec)) GTEST_SKIP() << "cannot write to the file-system root";
    CAppearanceLibraryManager manager;  // no folder is set
    const std::string found = manager.ResolvePath(probe.filename().string());
    // The probe goes before the result is checked, and the error-code overload keeps a failed
    // removal from throwing.
    fs::remove(probe, ec);
    EXPECT_EQ(found, "");
}

// The parent of root/fav exists, while root/no/such/fav has missing parents and cannot be created.
// The setter must store the new path only after the folder is there, or the old one would be lost.
TEST(LibraryManager, TextureFolderThatCannotBeCreatedRaisesAndKeepsTheOldOne) {
    CTempFolder root;
    CAppearanceLibraryManager manager;
    manager.SetFavoriteLibraryTexturePath(GStdStringTrans::StringToWString(root / "fav"));
    EXPECT_THROW(manager.SetFavoriteLibraryTexturePath(GStdStringTrans::StringToWString(root / "no/such/fav")),
                 fs::filesystem_error);
    EXPECT_EQ(manager.GetFavoriteLibraryTexturePath(), GStdStringTrans::StringToWString(root / "fav"));
}

// No root is started here: the documents path must be available from a manager that has read
// nothing.
TEST(LibraryManager, DocumentsFolderIsGiven) {
    CAppearanceLibraryManager manager;
    const std::wstring& documents = manager.GetFavoriteLibraryPath();
    EXPECT_FALSE(documents.empty());
    EXPECT_TRUE(fs::is_directory(fs::path(documents)));
}

// ---- appearances from templates ----

class InstancesFromTemplates : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // m_manager without checking the start-up again.
    void SetUp() override {
        WriteRoot(m_root.String());
        ASSERT_TRUE(m_manager.Initialize(m_root.String(), GLSL));
    }
    // Declared before the manager and so destroyed after it: the folder object outlives the
    // manager that was started on it.
    CTempFolder m_root;
    CAppearanceLibraryManager m_manager;
};

TEST_F(InstancesFromTemplates, TypedDefaultsAndNestedTextures) {
    const auto instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Generic"), "m1");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetId(), "m1");
    EXPECT_EQ(instance->GetCategory(), "Generic");
    // The constructor's "id" and "template" are kept over the template's definitions.
    EXPECT_EQ(instance->GetPropertyValue<std::string>("id"), "m1");
    EXPECT_EQ(instance->GetPropertyValue<std::string>("template"), "Generic");
    // The template holds defaults as texts with a type name beside them. The instance holds the
    // converted value, so each read below must name the matching C++ type.
    EXPECT_EQ(instance->GetPropertyValue<CVec4<float>>("diffuse_color"), CVec4<float>(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(instance->GetPropertyValue<float>("shininess"), 32.0f);
    EXPECT_EQ(instance->GetPropertyValue<bool>("useBaseTexture"), true);
    EXPECT_EQ(instance->GetPropertyValue<int>("edit_type"), 0);
    // Entries such as these describe the template itself and must not turn up as properties of an
    // instance.
    EXPECT_EQ(instance->FindProperty("shader"), nullptr);
    EXPECT_EQ(instance->FindProperty("ui"), nullptr);

    const auto texture = instance->GetDiffuseTexture();
    ASSERT_NE(texture, nullptr);
    // The nested texture takes its identifier from the default in the template and not from the
    // outer instance's "m1".
    EXPECT_EQ(texture->GetId(), "generic_diffuse");
    EXPECT_EQ(texture->GetCategory(), "Bitmap");
    EXPECT_EQ(texture->GetPropertyValue<CVec2<float>>("scale"), CVec2<float>(1, 1));

    // A second instance shares nothing with the first.
    const auto other = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Generic"), "m1");
    // The second instance was given the same identifier on purpose: equal identifiers must not
    // lead to shared values or to a shared nested texture.
    EXPECT_NE(other->FindProperty("diffuse_color"), instance->FindProperty("diffuse_color"));
    EXPECT_NE(other->GetDiffuseTexture(), texture);
}

// The builder keeps a note of each default it has read. This test changes the template in every
// way that could leave such a note stale: the text in place, the type in place, and the whole
// value object.
TEST_F(InstancesFromTemplates, ATemplateChangedInPlaceIsFollowedByTheNextInstance) {
    const auto generic = m_manager.FindTemplate("Generic");
    const auto shininess = generic->GetPropertyValue<std::shared_ptr<CPropertySet>>("shininess");
    ASSERT_NE(shininess, nullptr);
    EXPECT_EQ(m_manager.CreateAppearanceInstance(generic, "a")->GetPropertyValue<float>("shininess"), 32.0f);

    // The default's own value object changed, then its type, then the object replaced.
    shininess->FindProperty("default_value")->Assign(CPropertyValue("64"));
    // Assign changes the contents but keeps the object, so a note checked by pointer alone would
    // still give 32.
    EXPECT_EQ(m_manager.CreateAppearanceInstance(generic, "b")->GetPropertyValue<float>("shininess"), 64.0f);
    shininess->FindProperty("type")->Assign(CPropertyValue("int"));
    // The text is still "64". Only the type has changed, so the same text must now be converted to
    // an int.
    EXPECT_EQ(m_manager.CreateAppearanceInstance(generic, "c")->GetPropertyValue<int>("shininess"), 64);
    shininess->SetProperty("default_value", CPropertyValue::Create("7"));
    EXPECT_EQ(m_manager.CreateAppearanceInstance(generic, "d")->GetPropertyValue<int>("shininess"), 7);
    shininess->FindProperty("default_value")->Assign(CPropertyValue("seven"));
    // A failed conversion must leave nothing behind: the next instance, made after type and text
    // are changed again, has to come out as 0.25.
    EXPECT_THROW(m_manager.CreateAppearanceInstance(generic, "e"), boost::bad_lexical_cast);
    shininess->FindProperty("type")->Assign(CPropertyValue("float"));
    shininess->FindProperty("default_value")->Assign(CPropertyValue("0.25"));
    const auto last = m_manager.CreateAppearanceInstance(generic, "f");
    EXPECT_EQ(last->GetPropertyValue<float>("shininess"), 0.25f);
    // Each instance holds a value object of its own.
    EXPECT_NE(last->FindProperty("shininess"),
              m_manager.CreateAppearanceInstance(generic, "g")->FindProperty("shininess"));
}

TEST_F(InstancesFromTemplates, ATypeRegistryTakenAwayIsFollowedByTheNextInstance) {
    const auto appearanceTemplate = m_manager.FindTemplate("Generic");
    // Building an instance first lets the builder read and note the defaults while the types still
    // have readers. A note used without asking the registry again would show up in the next step.
    ASSERT_NE(m_manager.CreateAppearanceInstance(appearanceTemplate, "before")->FindProperty("shininess"), nullptr);
    {
        // A host that moves the registry's entries out leaves no type a reader, whatever was
        // read before; they are put back however the test ends.
        struct CRegistryBack {
            // The move happens when back is constructed, so the shared registry is empty from here
            // to the end of the block.
            CPropertyTypeTrait taken{std::move(CPropertyTypeTrait::Instance())};
            // Runs even if the fatal check below leaves the test early. Without it, later tests in
            // the same process would find no type readers.
            ~CRegistryBack() { CPropertyTypeTrait::Instance() = std::move(taken); }
        } back;
        const auto without = m_manager.CreateAppearanceInstance(appearanceTemplate, "without");
        ASSERT_NE(without, nullptr);
        // A type without a reader drops the property and does not raise; the instance itself is
        // still made.
        EXPECT_EQ(without->FindProperty("shininess"), nullptr);
        EXPECT_EQ(without->FindProperty("diffuse_color"), nullptr);
    }
    // Built after the block has put the registry back. The failed lookups in between must not have
    // been remembered as final.
    const auto after = m_manager.CreateAppearanceInstance(appearanceTemplate, "after");
    EXPECT_EQ(after->GetPropertyValue<float>("shininess"), 32.0f);
}

TEST_F(InstancesFromTemplates, EmptyTemplateOrNoCategoryGivesNothing) {
    EXPECT_EQ(m_manager.CreateAppearanceInstance(nullptr, "x"), nullptr);
    auto noCategory = std::make_shared<CAppearanceTemplate>();
    EXPECT_EQ(m_manager.CreateAppearanceInstance(noCategory, "x"), nullptr);
}

// The template goes to the manager by pointer and is not looked up by category, so writing its
// file into an already started root does not matter.
std::shared_ptr<CAppearanceTemplate> TemplateFrom(const CTempFolder& folder, const std::string& name,
                                                  const std::string& json) {
    WriteFile(folder / name, json);
    return CAppearanceTemplate::CreateTemplate(folder / name);
}

// The first three definitions are left out without an error, while the fourth gives a nested
// instance. "colour" is neither a value type nor a template, so its array default is not
// converted; under a known type such an array raises, as the next test shows.
TEST_F(InstancesFromTemplates, DefinitionsThatCannotBeMade) {
    const auto odd = TemplateFrom(m_root, "odd.schema", R"({
        "category": "Odd",
        "unknownType": {"type": "colour", "default_value": ["a"]},
        "noTemplate": {"type": "Nowhere", "default_value": {"id": "t"}},
        "noDefault": {"type": "float"},
        "noId": {"type": "Bitmap", "default_value": {}}
    })");
    const auto instance = m_manager.CreateAppearanceInstance(odd, "x");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->FindProperty("unknownType"), nullptr);
    EXPECT_EQ(instance->FindProperty("noTemplate"), nullptr);
    EXPECT_EQ(instance->FindProperty("noDefault"), nullptr);
    ASSERT_NE(instance->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>("noId"), nullptr);
    // A default without "id" is accepted, and the nested instance simply has an empty identifier.
    EXPECT_EQ(instance->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>("noId")->GetId(), "");
}

// Two different failures, neither turned into a missing property. The text "x" is not an int, so
// the lexical cast throws; an array where a text is expected already fails when the default is
// taken out as a string.
TEST_F(InstancesFromTemplates, ConversionErrorsPassThrough) {
    const auto badInt = TemplateFrom(m_root, "bad.schema", R"({"category": "Bad", "n": {"type": "int", "default_value": "x"}})");
    EXPECT_THROW(m_manager.CreateAppearanceInstance(badInt, "x"), boost::bad_lexical_cast);
    const auto arrayDefault = TemplateFrom(m_root, "arr.schema", R"({"category": "Arr", "f": {"type": "float", "default_value": ["1"]}})");
    EXPECT_THROW(m_manager.CreateAppearanceInstance(arrayDefault, "x"), boost::bad_any_cast);
}

TEST_F(InstancesFromTemplates, InstancesReleasedGiveBackTheirMemory) {
    // Many templates, each first built while other instances are being made, as a host that
    // reads several roots does; every instance is then released, the templates kept. What
    // the builder keeps of the defaults it read must not hold on to the instances' memory.
    const int kTemplates = 300;
    const int kInstancesEach = 40;
    std::size_t kept = 0;
    // A thread of its own, so that nothing read before by this test program is remembered.
    std::thread([&] {
        std::vector<std::shared_ptr<CAppearanceTemplate>> templates;
        for (int t = 0; t < kTemplates; ++t) {
            // Each template gets ten float defaults whose text is made of its two indices:
            // template 299 and property 9 give "299.9", which is the value checked further down.
            std::string json = "{\"category\": \"Many" + std::to_string(t) + "\"";
            for (int d = 0; d < 10; ++d)
                json += ", \"f" + std::to_string(d) + "\": {\"type\": \"float\", \"default_value\": \"" +
                        std::to_string(t) + "." + std::to_string(d) + "\"}";
            templates.push_back(TemplateFrom(m_root, "many.schema", json + "}"));
        }
        // Taken after all templates exist, so that their memory is in both readings and cancels
        // out. What remains is what building the instances left behind.
        const std::size_t before = mallinfo2().uordblks;
        {
            // 300 templates with 40 instances each make 12,000 instances and 120,000 float values.
            // The inner block releases them all before the second reading.
            std::vector<std::shared_ptr<CAppearanceInstance>> instances;
            for (const auto& appearanceTemplate : templates)
                for (int i = 0; i < kInstancesEach; ++i)
                    instances.push_back(m_manager.CreateAppearanceInstance(appearanceTemplate, "x"));
            // A fatal check returns from the lambda only. The failure is still recorded, and kept
            // stays at zero.
            ASSERT_EQ(instances.back()->GetPropertyValue<float>("f9"), 299.9f);
        }
        const std::size_t after = mallinfo2().uordblks;
        // The sizes are unsigned, so a plain subtraction would wrap to a huge number if less
        // memory were in use afterwards than before.
        kept = after > before ? after - before : 0;
    }).join();
    // What stays is the builder's note of each default read (about 0.6 MiB here); the
    // instances themselves took several times that.
    EXPECT_LT(kept, std::size_t(2) << 20);
}

// Two templates whose texture defaults lead to themselves and to each other.
class InstancesFromTemplatesCycle : public ::testing::Test {
protected:
    void SetUp() override {
        WriteRoot(m_root.String());
        // A type that names a template makes a nested instance, so Loop leads to itself and,
        // through Pong, back to itself. The float "f" lies beside the cycle to show that ordinary
        // properties survive where the chain is cut. Both files must be there before Initialize,
        // because nested types are looked up among the registered templates.
        WriteFile(m_root / "schemas/Loop.schema",
                  R"({"category": "Loop", "f": {"type": "float", "default_value": "1"},
                      "self": {"type": "Loop", "default_value": {"id": "inner"}},
                      "other": {"type": "Pong", "default_value": {"id": "pong"}}})");
        WriteFile(m_root / "schemas/Pong.schema",
                  R"({"category": "Pong", "back": {"type": "Loop", "default_value": {"id": "back"}}})");
        ASSERT_TRUE(m_manager.Initialize(m_root.String(), GLSL));
    }
    CTempFolder m_root;
    CAppearanceLibraryManager m_manager;
};

// While Loop is being built, "self" leads to Loop again and is left out. "other" leads to Pong,
// which is new and gets built, but its "back" leads to Loop, still under way, and is left out too.
TEST_F(InstancesFromTemplatesCycle, ATextureDefaultLeadingBackStopsThere) {
    const auto instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Loop"), "outer");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->FindProperty("self"), nullptr);
    const auto pong = instance->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>("other");
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->FindProperty("back"), nullptr);
    // Built on its own, Pong may hold a Loop, whose own way back to Pong stops.
    const auto pongAlone = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Pong"), "p");
    // Starting from Pong, the same "back" is now allowed, since Loop is not yet under way. The cut
    // depends on the chain of templates being built and not on a fixed mark on one of them.
    const auto back = pongAlone->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>("back");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FindProperty("other"), nullptr);
    EXPECT_EQ(back->GetPropertyValue<float>("f"), 1.0f);
}

TEST_F(InstancesFromTemplatesCycle, ARenamedCategoryDoesNotHideTheWayBack) {
    // The host renames a template's category in place; its texture default still names the
    // template by the name it is registered under.
    m_manager.FindTemplate("Loop")->FindProperty("category")->Assign(CPropertyValue("Renamed"));
    // The names Loop and Pong now find templates whose categories read "Renamed" and "Loop".
    // Comparing categories would miss the way back through "self" and could cut the permitted way
    // into Pong, so the chain must be tracked by something that the rename does not change.
    m_manager.FindTemplate("Pong")->FindProperty("category")->Assign(CPropertyValue("Loop"));

    const auto instance = m_manager.CreateAppearanceInstance(m_manager.FindTemplate("Loop"), "outer");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetCategory(), "Renamed");
    EXPECT_EQ(instance->FindProperty("self"), nullptr);
    EXPECT_EQ(instance->GetPropertyValue<float>("f"), 1.0f);
    // Pong now carries the category Loop had, which does not stop the way into it either.
    const auto pong = instance->GetPropertyValue<std::shared_ptr<CAppearanceInstance>>("other");
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->GetCategory(), "Loop");
    EXPECT_EQ(pong->FindProperty("back"), nullptr);
}

// ---- environment map ----

TEST(EnvironmentMap, SixLevelsFromTheSkyBox) {
    CTempFolder root;
    WriteRoot(root.String());
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.GetLodEnvironmentMap(), nullptr);  // no host map, pre-built not chosen
    // Choosing the pre-built map is what makes the sky box count. Its images were already loaded
    // at start-up, yet the call before returned null.
    manager.UsePreEnvironmentMap(true);
    const auto* levels = manager.GetLodEnvironmentMap();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->size(), 6u);
    // Each level is a cube texture with six faces, and each is half as wide as the one before:
    // 256, 128, 64, 32, 16 and 8 for levels 0 to 5.
    for (int level = 0; level < 6; ++level) {
        const auto& images = (*levels)[level]->GetImageSource();
        ASSERT_EQ(images.size(), 6u);
        EXPECT_EQ(images[0]->Width(), 256u >> level);
        EXPECT_EQ(images[5]->Height(), 256u >> level);
    }
    // Loading the sky box again must replace the levels and not append to them: six, not twelve.
    ASSERT_TRUE(manager.InitEnvironmentMap());
    EXPECT_EQ(manager.GetLodEnvironmentMap()->size(), 6u);
}

TEST(EnvironmentMap, MissingFaceIsLoggedAndEarlierFacesStay) {
    // A face that is gone, and one whose every read fails with an I/O error (a link to the
    // process's own memory file), which counts as missing instead of raising.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "missing");
        CTempFolder root;
        WriteRoot(root.String());
        const fs::path face = root.Path() / "Textures/skybox/cube01_right.jpg";
        if (unreadable)
            test::MakeUnreadable(face);
        else
            fs::remove(face);
        // Set up before the manager starts, because the message is written during Initialize.
        test::CLogCapture log;
        CAppearanceLibraryManager manager;
        // An incomplete sky box does not make start-up fail; it shows only in the log and in the
        // image list.
        ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
        // The right face is the fourth to be read, and loading stops there. Skipping just the bad
        // face would have left five images.
        EXPECT_EQ(manager.GetEnvironmentImageList().size(), 3u);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0].first, "Load image failed in CAppearanceLibraryManager::InitEnvironmentMap: " +
                                               root.String() + "/Textures/skybox/cube01_right.jpg");
        EXPECT_EQ(log.Messages()[0].second, 0);
        manager.UsePreEnvironmentMap(true);
        // Not null but an empty list: the pre-built map was chosen, but three faces are not enough
        // to build levels from. Callers have to tell this from the null returned when no map is in
        // use.
        EXPECT_TRUE(manager.GetLodEnvironmentMap()->empty());
    }
}

// The images get a size and a format but no pixels, since the tests look only at level sizes and
// names. Each caller puts the returned raw pointer straight into a CRefPtr, which then holds it.
CTexture* MakeHostMap(const std::wstring& name) {
    CTexture* texture = new CTexture(name, CTexture::TEXTURE_CUBE_MAP);
    for (int face = 0; face < 6; ++face) {
        CImage* image = new CImage();
        image->SetData(nullptr, 32, 32, 1, PIXEL_FORMAT_R8G8B8A8, 0);
        texture->AddImage(image);
    }
    return texture;
}

// Levels of a host map need no start-up and no root folder. They are built for the map that is set
// and kept until another one takes its place.
TEST(EnvironmentMap, HostMapLevelsAreBuiltOnceForEachMapGiven) {
    CAppearanceLibraryManager manager;
    CRefPtr<CTexture> first = MakeHostMap(L"host-a");
    manager.SetEnvironmentMap(first.get());
    manager.SetEnvironmentMap(first.get());
    const auto* levels = manager.GetLodEnvironmentMap();
    ASSERT_NE(levels, nullptr);
    ASSERT_EQ(levels->size(), 6u);
    const CRefPtr<CTexture> level0 = (*levels)[0];
    // The host's faces are 32 wide, yet level 0 is 256: the level sizes are fixed and do not
    // follow the map.
    EXPECT_EQ(level0->GetImageSource()[0]->Width(), 256u);
    EXPECT_EQ(manager.GetLodEnvironmentMap()->at(0), level0);  // cached, not rebuilt

    // A new map gets levels of its own, even at an address an earlier map had.
    const std::wstring oldName = level0->GetName();
    CRefPtr<CTexture> second = MakeHostMap(L"host-b");
    manager.SetEnvironmentMap(second.get());
    EXPECT_NE(manager.GetLodEnvironmentMap()->at(0)->GetName(), oldName);
    // The old levels leave the texture cache; the reference held here keeps the texture alive.
    EXPECT_EQ(CTextureManager::GetInstance()->FindTexture(oldName), nullptr);
    EXPECT_EQ(level0->GetImageSource().size(), 6u);

    manager.SetEnvironmentMap(nullptr);
    // Without a host map and with the pre-built one not chosen, there are no levels at all, so the
    // answer is null and not an empty list.
    EXPECT_EQ(manager.GetLodEnvironmentMap(), nullptr);
}

TEST(EnvironmentMap, AssignmentReleasesTheHostMapLevelsItOverwrites) {
    CAppearanceLibraryManager manager;
    CRefPtr<CTexture> map = MakeHostMap(L"host-assigned");
    manager.SetEnvironmentMap(map.get());
    const auto* levels = manager.GetLodEnvironmentMap();
    ASSERT_NE(levels, nullptr);
    std::vector<std::wstring> names;
    // The names are copied out because the assignment below overwrites the list that levels points
    // into.
    for (const CRefPtr<CTexture>& level : *levels) names.push_back(level->GetName());
    // With no names, the loop after the assignment would check nothing and still pass.
    ASSERT_EQ(names.size(), 6u);

    // The texture cache belongs to the process and not to the manager. If the assignment only
    // overwrote the list, the six textures would stay in the cache under names that no manager
    // remembers.
    manager = CAppearanceLibraryManager();
    for (const std::wstring& name : names) EXPECT_EQ(CTextureManager::GetInstance()->FindTexture(name), nullptr);
    EXPECT_EQ(manager.GetLodEnvironmentMap(), nullptr);
}

// ---- localisation ----

TEST(Localisation, TablesPerLanguageAndEnuUntranslated) {
    CTempFolder root;
    WriteRoot(root.String());
    // There are two separate tables: system.library files translate appearance strings and
    // template files translate form strings. No language is set before the first lookups, which
    // shows that "chs" is the initial one.
    WriteFile(root / "res/system.library.chs", R"({"Glass": "Boli", "Metal": "Jinshu"})");
    WriteFile(root / "res/template.chs", R"({"Diffuse": "Manfanshe"})");
    WriteFile(root / "res/template.deu", R"({"Diffuse": "Streufarbe"})");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));

    EXPECT_EQ(manager.LocalizeAppearanceString("Glass"), "Boli");
    EXPECT_EQ(manager.LocalizeAppearanceString("Metal"), "Jinshu");
    // A text without an entry comes back unchanged, and so does the empty text.
    EXPECT_EQ(manager.LocalizeAppearanceString("Wood"), "Wood");
    EXPECT_EQ(manager.LocalizeAppearanceString(""), "");
    EXPECT_EQ(manager.LocalizeUiString("Diffuse"), "Manfanshe");

    manager.SetLocalizedId("deu");
    EXPECT_EQ(manager.LocalizeUiString("Diffuse"), "Streufarbe");
    // A missing table file is not an error: every text then counts as untranslated.
    EXPECT_EQ(manager.LocalizeAppearanceString("Glass"), "Glass");  // no such file

    manager.SetLocalizedId("enu");
    fs::remove_all(root.Path() / "res");
    // The file would give a different answer if it were opened, so the unchanged text below shows
    // that "enu" does no lookup at all.
    WriteFile(root / "res/template.enu", R"({"Diffuse": "never read"})");
    EXPECT_EQ(manager.LocalizeUiString("Diffuse"), "Diffuse");
    manager.SetLocalizedId("ENU");  // letter case counts: a language of its own
    EXPECT_EQ(manager.LocalizeUiString("Diffuse"), "Diffuse");
}

// A table is read at the first lookup that needs it, and later changes to its file go unnoticed as
// long as the language stays the same.
TEST(Localisation, TablesAreReadOnce) {
    CTempFolder root;
    WriteRoot(root.String());
    WriteFile(root / "res/template.chs", R"({"A": "1"})");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    EXPECT_EQ(manager.LocalizeUiString("A"), "1");
    WriteFile(root / "res/template.chs", R"({"A": "2"})");
    EXPECT_EQ(manager.LocalizeUiString("A"), "1");
    // Setting the code already in use must not drop the tables; otherwise the next lookup would
    // read the changed file and give "2".
    manager.SetLocalizedId("chs");  // same code: tables kept
    EXPECT_EQ(manager.LocalizeUiString("A"), "1");
}

TEST(Localisation, BadFilesRaiseAndLeaveTheTableUnread) {
    CTempFolder root;
    WriteRoot(root.String());
    // The first file is valid JSON, but "B" is not a text; the second breaks off after the key.
    // Start-up still succeeds, since neither file is opened before the first lookup.
    WriteFile(root / "res/template.chs", R"({"A": "1", "B": {"nested": "x"}})");
    WriteFile(root / "res/system.library.chs", R"({"A": )");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    // "A" has a good entry, but one bad entry raises for the whole table, and the entries read
    // before it must not be kept.
    EXPECT_THROW(manager.LocalizeUiString("A"), boost::bad_any_cast);
    EXPECT_THROW(manager.LocalizeAppearanceString("A"), bson::assertion);
    // Mended files are read on the next call, since nothing was kept of the bad ones.
    WriteFile(root / "res/template.chs", R"({"A": "2"})");
    WriteFile(root / "res/system.library.chs", R"({"A": "3"})");
    EXPECT_EQ(manager.LocalizeUiString("A"), "2");
    EXPECT_EQ(manager.LocalizeAppearanceString("A"), "3");
}

// ---- editing forms ----

class CRecordingBuilder : public CAppearanceUIBuilder {
public:
    // Each override passes on only the name of its own widget kind, so a whole walk over a form
    // becomes a list of texts that can be compared in one step.
    void AddLineEdit(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("LineEdit", item, parent); }
    void AddGroupBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("GroupBox", item, parent); }
    void AddColorButton(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("ColorButton", item, parent); }
    void AddImagePreview(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("ImagePreview", item, parent); }
    void AddSpinBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("SpinBox", item, parent); }
    void AddComboBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("ComboBox", item, parent); }
    void AddCheckBox(const std::shared_ptr<CPropertySet>& item, const std::string& parent) override { Add("CheckBox", item, parent); }
    std::vector<std::string> m_calls;

private:
    // The note reads kind:id@parent. An item at the top level has an empty parent, as in
    // "LineEdit:name@", and one inside a group names it, as in "SpinBox:shininess@colors".
    void Add(const std::string& kind, const std::shared_ptr<CPropertySet>& item, const std::string& parent) {
        m_calls.push_back(kind + ":" + item->GetPropertyValue<std::string>("id") + "@" + parent);
    }
};

TEST(LibraryManager, BuildUIWalksTheTemplatesForm) {
    CTempFolder root;
    WriteRoot(root.String());
    WriteFile(root / "schemas/NoForm.schema", R"({"category": "NoForm", "ui": "Missing.json"})");
    CAppearanceLibraryManager manager;
    ASSERT_TRUE(manager.Initialize(root.String(), GLSL));
    CRecordingBuilder builder;
    ASSERT_TRUE(manager.BuildUI("Generic", &builder));
    // The order matters as much as the content: a group box must be added before the items that
    // name it as their parent.
    EXPECT_EQ(builder.m_calls, (std::vector<std::string>{"LineEdit:name@", "GroupBox:colors@", "ColorButton:diffuse_color@colors",
                                                         "SpinBox:shininess@colors", "CheckBox:useBaseTexture@"}));
    // Both an unknown category and a template whose form file is missing give false. The missing
    // form did not stop the start-up above.
    EXPECT_FALSE(manager.BuildUI("Absent", &builder));
    EXPECT_FALSE(manager.BuildUI("NoForm", &builder));
}

TEST(LibraryManager, TranslationWithoutAStateSetDoesNothing) {
    test::CStartedRoot root;
    root.Start();
    const auto instance = root.manager.CreateAppearanceInstance(root.manager.FindTemplate("Generic"), "plain");
    ASSERT_NE(instance, nullptr);
    // A text description taken before and after the calls shows that a refused translation leaves
    // the instance as it was.
    const std::string before = reference::Describe(instance);
    // The cast picks one of two overloads that both take a pointer; a bare nullptr would be
    // ambiguous.
    EXPECT_FALSE(root.manager.Translate(*instance, static_cast<CStateSet*>(nullptr)));
    const auto translator = root.manager.CreateTranslator(nullptr);
    EXPECT_FALSE(root.manager.Translate(*instance, translator.get()));
    EXPECT_FALSE(root.manager.Translate(*instance, static_cast<CAppearanceTranslator*>(nullptr)));
    EXPECT_EQ(reference::Describe(instance), before);
}

}  // namespace
}  // namespace qel
