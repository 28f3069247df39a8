/*
 * Drives CMaterialLibrary against real files in temporary folders and checks what happens to
 * texture placements, libraries and the current unit. Placements live in memory in the facade's
 * current unit, while library files hold them in metres, so the tests compare both sides after
 * unit changes, saves, loads and start-ups. The fixture starts a facade with one user library and
 * one material whose diffuse placement has known numbers, so a conversion shows as a plain factor.
 * The route and retry tests build their own roots and configurations, because there the order of
 * start-up and load calls is what is being tested. Unit changes work without a start-up, but
 * loading or saving a library needs one first.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/lexical_cast.hpp>
#include <bson/bson.h>
#include <gtest/gtest.h>

#include <kernou/StringTrans.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CMaterialLibrary.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using test::Wide;

namespace fs = boost::filesystem;

// Adds no state and overrides nothing, so what the tests observe is the behaviour of
// CMaterialLibrary itself.
class CHostFacade : public CMaterialLibrary {
public:
    using CMaterialLibrary::UpdateTextureUnit;
};

// GoogleTest builds a new fixture object for each test, so unit changes, loaded libraries and
// written files do not carry over from one test to the next.
class FacadeFiles : public ::testing::Test {
protected:
    // The root has to be written before the facade is started from it. A fatal failure in here
    // keeps the test body from running, so the tests can use m_material without checking it again.
    void SetUp() override {
        test::WriteRoot(m_root.String());
        test::StartWithUserLibrary(m_facade, m_root.String());
        // Later loads go into this same library object, which is why tests can look for reloaded
        // instances through m_user.
        m_user = m_facade.GetMaterialManager()->FindUserAppearanceLibrary("Customer Library");
        m_material = m_facade.CreateMaterial("Generic", L"tile");
        ASSERT_NE(m_material, nullptr);
        SetPlacement(m_material->GetDiffuseTexture(), CVec2<float>(2, 3), CVec2<float>(0.5f, 0.25f));
    }
    // Overwrites both properties with numbers taken to be in whatever unit is current; nothing is
    // converted here.
    static void SetPlacement(const std::shared_ptr<CAppearanceInstance>& texture, CVec2<float> scale, CVec2<float> offset) {
        texture->SetProperty("scale", CPropertyValue::Create(scale));
        texture->SetProperty("offset", CPropertyValue::Create(offset));
    }
    // Reads through the material on each call, so the result reflects any conversion made since
    // the last one.
    CVec2<float> Scale() const { return m_material->GetDiffuseTexture()->GetPropertyValue<CVec2<float>>("scale"); }
    CVec2<float> Offset() const { return m_material->GetDiffuseTexture()->GetPropertyValue<CVec2<float>>("offset"); }

    // Declared first and therefore destroyed last: the folder object outlives the facade that was
    // started from it.
    test::CTempFolder m_root;
    CHostFacade m_facade;
    std::shared_ptr<CAppearanceLibrary> m_user;
    std::shared_ptr<CAppearanceInstance> m_material;
};

TEST_F(FacadeFiles, UnitFactorsFollowTheTable) {
    struct Case {
        const char* from;
        const char* to;
        float factor;
    };
    // A factor is the size of the old unit divided by the size of the new one, both in
    // millimetres. From "m" to "inch" that is 1000 / 25.4, about 39.37, so a scale of 2 becomes
    // about 78.74.
    const Case cases[] = {
        {"m", "cm", 100.0f},           {"cm", "m", 10.0f / 1000.0f},     {"m", "inch", 1000.0f / 25.4f},
        {"inch", "m", 25.4f / 1000.0f}, {"m", "feet", 1000.0f / 304.8f}, {"feet", "inch", 12.0f},
        {"inch", "feet", 25.4f / 304.8f}, {"mm", "dm", 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        m_facade.SetTextureUnit(c.from);
        // Switching to the starting unit has itself converted the placement left by the previous
        // row, so the known numbers are put back before the switch that is measured. Row two then
        // takes 2 cm to 0.02 m whatever row one left behind.
        SetPlacement(m_material->GetDiffuseTexture(), CVec2<float>(2, 3), CVec2<float>(0.5f, 0.25f));
        m_facade.SetTextureUnit(c.to);
        EXPECT_EQ(m_facade.GetTextureUnit(), c.to);
        EXPECT_EQ(Scale(), CVec2<float>(2 * c.factor, 3 * c.factor));
        EXPECT_EQ(Offset(), CVec2<float>(0.5f * c.factor, 0.25f * c.factor));
    }
    EXPECT_FLOAT_EQ(10.0f / 1000.0f, 0.0099999998f);
    // The table gives feet to inches as a literal 12; this exact comparison shows that the float
    // quotient of the two millimetre sizes rounds to the same value.
    EXPECT_EQ(12.0f, 304.8f / 25.4f);
}

// Unit names are case-sensitive: "M" is refused just like the empty and the unknown name, and "m"
// is already current. Nothing is reset between the rounds, so a change let through by one name
// would also show in the following ones.
TEST_F(FacadeFiles, UnknownOrSameUnitsChangeNothing) {
    for (const char* unit : {"M", "", "yard", "m"}) {
        m_facade.SetTextureUnit(unit);
        EXPECT_EQ(m_facade.GetTextureUnit(), "m");
        EXPECT_EQ(Scale(), CVec2<float>(2, 3));
    }
}

TEST_F(FacadeFiles, OnlyDiffuseAndNormalTexturesAreRescaledAndMissingKeysAppear) {
    auto bump = std::make_shared<CAppearanceInstance>("bump", "Bitmap");
    SetPlacement(bump, CVec2<float>(1, 1), CVec2<float>(1, 1));
    // From metres to centimetres the factor is 100, so a bump scale still at (1, 1) afterwards
    // proves that this texture was left out.
    m_material->SetBumpTexture(bump);
    auto normal = std::make_shared<CAppearanceInstance>("normal", "Bitmap");
    // This texture gets no placement at all. The unit change still writes one, with zero standing
    // in for the absent value, and zero times 100 stays zero.
    m_material->SetNormalTexture(normal);
    m_facade.SetTextureUnit("cm");
    EXPECT_EQ(bump->GetPropertyValue<CVec2<float>>("scale"), CVec2<float>(1, 1));
    EXPECT_EQ(normal->GetPropertyValue<CVec2<float>>("scale"), CVec2<float>(0, 0));
    // Looks up the property itself, since a zero value alone would not tell a stored placement
    // from an absent one.
    EXPECT_NE(normal->FindProperty("offset"), nullptr);
}

// With no start-up there are no libraries to convert, yet the new unit is still recorded.
TEST(FacadeUnits, UnitChangesBeforeStartUpConvertNothing) {
    CHostFacade facade;
    facade.SetTextureUnit("mm");
    EXPECT_EQ(facade.GetTextureUnit(), "mm");
}

TEST_F(FacadeFiles, UserLibrarySavedAsFileAndFolderAndLoadedBack) {
    m_facade.SetTextureUnit("cm");
    const std::wstring file = Wide(m_root / "saved.mlib");
    ASSERT_TRUE(m_facade.SaveUserLibrary(file, L"", false));
    // Written in metres, back in centimetres afterwards.
    EXPECT_EQ(m_facade.GetTextureUnit(), "cm");
    // The scale went from 2 to 200, to 2 for the file and back to 200 in float arithmetic, hence a
    // tolerance instead of equality.
    EXPECT_NEAR(Scale().x, 200.0f, 1e-3);

    fs::create_directory(m_root.Path() / "folders");
    ASSERT_TRUE(m_facade.SaveApperanceLibrary(m_user, Wide(m_root / "folders")));
    // The folder form of the save puts the library in a subfolder named after its id, below the
    // folder passed in.
    EXPECT_TRUE(fs::is_directory(m_root.Path() / "folders" / "Customer Library"));

    // No unit is set on this facade, so it works in metres and should read the file's 2 as 2,
    // although the writer was in centimetres.
    CHostFacade other;
    ASSERT_TRUE(other.SetSystemlibrary(Wide(m_root.String())));
    ASSERT_TRUE(other.LoadApperanceLibrary(file));
    const auto loaded = other.GetMaterialManager()->FindUserAppearanceLibrary("Customer Library");
    ASSERT_NE(loaded, nullptr);
    const auto tile = loaded->FindInstance("tile");
    ASSERT_NE(tile, nullptr);
    EXPECT_NEAR(tile->GetDiffuseTexture()->GetPropertyValue<CVec2<float>>("scale").x, 2.0f, 1e-5);

    CHostFacade fromFolder;
    ASSERT_TRUE(fromFolder.SetSystemlibrary(Wide(m_root.String())));
    // The two-argument load takes the parent folder and the library id, mirroring the layout the
    // folder save produced. Only the presence of the tile is checked here; the placements of a
    // folder are compared in the next test.
    ASSERT_TRUE(fromFolder.LoadApperanceLibrary(Wide(m_root / "folders"), L"Customer Library"));
    const auto folderLibrary = fromFolder.GetMaterialManager()->FindUserAppearanceLibrary("Customer Library");
    ASSERT_NE(folderLibrary, nullptr);
    EXPECT_NE(folderLibrary->FindInstance("tile"), nullptr);
}

TEST_F(FacadeFiles, PlacementsComeBackInTheUnitTheyWereSavedIn) {
    m_facade.SetTextureUnit("cm");
    // Taken before any save, so these are the centimetre values (200, 300) and (50, 25) that each
    // way of loading has to reproduce.
    const CVec2<float> scale = Scale();
    const CVec2<float> offset = Offset();
    ASSERT_TRUE(m_facade.SaveUserLibrary(Wide(m_root / "saved.mlib"), L"", false));
    ASSERT_TRUE(m_facade.SaveApperanceLibrary(m_user, Wide(m_root.String())));
    // One file fills all three slots, so the start-up has to deliver the same tile in the current
    // unit from both the system and the user library.
    test::WriteFile(m_root / "Config.json", R"({"system_library": ["saved.mlib"], "lighting_library": ["saved.mlib"],)"
                                            R"( "user_library": ["saved.mlib"]})");
    CHostFacade restarted;
    // Set before the start-up, so the conversion from metres has to happen while the libraries are
    // read and not through a later unit change.
    restarted.SetTextureUnit("cm");

    using Tiles = std::vector<std::shared_ptr<CAppearanceInstance>>;
    const struct {
        const char* name;
        // Loads run lazily inside the loop below, so their failures carry the case name. The
        // functions return a value, which rules out the ASSERT macros and leaves EXPECT.
        std::function<Tiles()> load;
    } cases[] = {
        {"the library file read again into the user library",
         [&] {
             EXPECT_TRUE(m_facade.LoadApperanceLibrary(Wide(m_root / "saved.mlib")));
             return Tiles{m_user->FindInstance("tile")};
         }},
        {"the library files a start-up reads as system and user library",
         [&] {
             EXPECT_TRUE(restarted.SetSystemlibrary(Wide(m_root.String())));
             CAppearanceLibraryManager* manager = restarted.GetMaterialManager();
             return Tiles{manager->GetSystemLibrary()->FindInstance("tile"),
                          manager->FindUserAppearanceLibrary("Customer Library")->FindInstance("tile")};
         }},
        {"a library folder, written in the current unit",
         [&] {
             // The old tile is removed first, so the one found afterwards can only come from the
             // folder.
             m_user->DeleteInstance("tile");
             EXPECT_TRUE(m_facade.LoadApperanceLibrary(Wide(m_root.String()), L"Customer Library"));
             return Tiles{m_user->FindInstance("tile")};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::shared_ptr<CAppearanceInstance>& tile : c.load()) {
            ASSERT_NE(tile, nullptr);
            const auto texture = tile->GetDiffuseTexture();
            EXPECT_NEAR(texture->GetPropertyValue<CVec2<float>>("scale").x, scale.x, 1e-3);
            EXPECT_NEAR(texture->GetPropertyValue<CVec2<float>>("scale").y, scale.y, 1e-3);
            EXPECT_NEAR(texture->GetPropertyValue<CVec2<float>>("offset").x, offset.x, 1e-4);
            EXPECT_NEAR(texture->GetPropertyValue<CVec2<float>>("offset").y, offset.y, 1e-4);
        }
    }
}

// A library file holding the appearance "tile" whose diffuse texture is placed at scale
// (1, 1) and offset (0.5, 0.25) metres, then the appearances of `more`.
std::string TileLibrary(const std::string& id, const std::string& more = "") {
    // `more` is inserted right after the tile's closing brace, so a non-empty value must begin
    // with a comma, as kRaising does.
    return R"({"name": "x", "id": ")" + id + R"(", "instances": [{"template": "Generic", "id": "tile",)"
           R"( "diffuse_texture": {"template": "Bitmap", "id": "generic_diffuse", "scale": "1,1",)"
           R"( "offset": "0.5,0.25"}})" + more + "]}";
}

// An appearance after "tile" whose reading raises the lexical-cast error.
const char* const kRaising = R"(, {"template": "Generic", "id": "zzz", "shininess": "not a number"})";

// The texts of the first appearance's diffuse placement in a library file.
std::string SavedPlacement(const std::string& path) {
    const bson::BSONObj library = bson::fromjson(test::ReadFile(path));
    // BSON arrays are objects keyed by decimal index, so "0" names the first instance.
    const bson::BSONObj tile = library.getObjectField("instances").getObjectField("0");
    const bson::BSONObj texture = tile.getObjectField("diffuse_texture");
    // Joins the raw texts, for example "1,1 0.5,0.25", so the comparison covers how the numbers
    // were written and not just their values. An absent field reads as empty text and fails the
    // comparison without raising.
    return std::string(texture.getStringField("scale")) + " " + texture.getStringField("offset");
}

// With the unit at "cm", every way by which the appearances of a library file reach the
// system or the user library ends in centimetres, converted once, and is saved in metres.
TEST(FacadeUnits, EveryWayIntoTheLibrariesEndsInTheCurrentUnitOnce) {
    // The two configurations differ in whether the start-up itself reads user.mlib or leaves the
    // user library to the route.
    const std::string withUser = R"({"system_library": ["system.mlib"], "lighting_library": ["system.mlib"],)"
                                 R"( "user_library": ["user.mlib"]})";
    const std::string withoutUser = R"({"system_library": ["system.mlib"], "lighting_library": ["system.mlib"]})";
    using Step = std::function<void(CHostFacade&, const std::string&)>;
    // The configuration is held by reference, so the strings above must outlive the table.
    struct Route {
        const char* name;
        const std::string& config;
        // Runs the route on the facade in the root; the files named are in the root.
        Step run;
    };
    // ASSERT leaves only this lambda, not the test, so the loop below checks for fatal failures
    // after the route has run.
    const Step start = [](CHostFacade& facade, const std::string& root) {
        ASSERT_TRUE(facade.SetSystemlibrary(Wide(root)));
    };
    // A start-up call, the step, and a second start-up call.
    const auto betweenStarts = [&start](const Step& step) -> Step {
        // Captures the steps by value, because the `step` argument may be a temporary that is gone
        // by the time the returned function runs.
        return [start, step](CHostFacade& facade, const std::string& root) {
            start(facade, root);
            step(facade, root);
            start(facade, root);
        };
    };
    const Step loadUser = [](CHostFacade& facade, const std::string& root) {
        ASSERT_TRUE(facade.LoadApperanceLibrary(Wide(root + "/user.mlib")));
    };
    const Step loadRaising = [](CHostFacade& facade, const std::string& root) {
        // The tile comes before the raising appearance in the file, so it has already been read
        // when the exception leaves the load. It still has to end up converted exactly once.
        EXPECT_THROW(facade.LoadApperanceLibrary(Wide(root + "/raising.mlib")), boost::bad_lexical_cast);
    };
    const Route routes[] = {
        {"the start-up reads the user library", withUser, start},
        {"LoadUserlibrary registers it before a second start-up call", withoutUser,
         betweenStarts([](CHostFacade& facade, const std::string& root) {
             ASSERT_TRUE(facade.LoadUserlibrary(Wide(root + "/user.mlib")));
         })},
        {"LoadApperanceLibrary registers it before a second start-up call", withoutUser, betweenStarts(loadUser)},
        {"the user library read again", withUser, betweenStarts(loadUser)},
        {"a read into the user library that raises part-way", withUser,
         [&](CHostFacade& facade, const std::string& root) {
             start(facade, root);
             loadRaising(facade, root);
         }},
        {"a read that raises part-way before the user library is taken", withoutUser,
         betweenStarts([&](CHostFacade& facade, const std::string& root) {
             loadUser(facade, root);
             loadRaising(facade, root);
         })},
        {"one library in both the system and the user slot, read again", withUser,
         [&](CHostFacade& facade, const std::string& root) {
             start(facade, root);
             CAppearanceLibraryManager* manager = facade.GetMaterialManager();
             // Both slots now share one object, so a conversion done slot by slot would multiply
             // twice: 1 to 100 to 10000.
             manager->SetSystemLibrary(manager->FindUserAppearanceLibrary("Customer Library"));
             loadUser(facade, root);
         }},
        {"a start-up that raised part-way, run again", withUser,
         [&](CHostFacade& facade, const std::string& root) {
             // The first start-up raises in the user file, after which the readable text is put
             // back. The retry must neither keep unconverted values nor convert twice.
             test::WriteFile(root + "/user.mlib", TileLibrary("Customer Library", kRaising));
             EXPECT_THROW(facade.SetSystemlibrary(Wide(root)), boost::bad_lexical_cast);
             test::WriteFile(root + "/user.mlib", TileLibrary("Customer Library"));
             start(facade, root);
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        test::CTempFolder root;
        test::WriteRoot(root.String());
        test::WriteFile(root / "Config.json", route.config);
        test::WriteFile(root / "system.mlib", TileLibrary("System"));
        test::WriteFile(root / "user.mlib", TileLibrary("Customer Library"));
        test::WriteFile(root / "raising.mlib", TileLibrary("Customer Library", kRaising));
        CHostFacade facade;
        // Chosen before the route runs, so the file's scale of 1 metre has to arrive in memory as
        // 100.
        facade.SetTextureUnit("cm");
        route.run(facade, root.String());
        // Stops before the lookups below work on libraries that a failed route may not have
        // produced.
        if (::testing::Test::HasFatalFailure()) return;

        CAppearanceLibraryManager* manager = facade.GetMaterialManager();
        const auto user = manager->FindUserAppearanceLibrary("Customer Library");
        ASSERT_NE(user, nullptr);
        // The system library never had its own load step in the routes, so checking it too shows
        // that repeated start-ups and user loads did not rescale it.
        for (const auto& library : {manager->GetSystemLibrary(), user}) {
            const auto tile = library->FindInstance("tile");
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->GetDiffuseTexture()->GetPropertyValue<CVec2<float>>("scale"), CVec2<float>(100, 100));
        }
        // The system library is saved second, so its text also depends on the first save having
        // returned the facade to centimetres.
        ASSERT_TRUE(facade.SaveUserLibrary(Wide(root / "saved-user.mlib"), L"", false));
        ASSERT_TRUE(facade.SaveApperanceLibrary(manager->GetSystemLibrary(), Wide(root / "saved-system.mlib"), L"", false));
        EXPECT_EQ(SavedPlacement(root / "saved-user.mlib"), "1,1 0.5,0.25");
        EXPECT_EQ(SavedPlacement(root / "saved-system.mlib"), "1,1 0.5,0.25");
    }
}

// A file the host reads into a library that a failed start-up registered makes that library
// the host's: the next start-up keeps it, with what the host read.
TEST(FacadeRetry, ALibraryTheHostReadIntoAfterAFailedStartUpStays) {
    test::CTempFolder failing;
    test::RootOptions noTextures;
    // A root without textures makes the start-up below return false, though by then it has
    // registered the user library.
    noTextures.textures = false;
    test::WriteRoot(failing.String(), noTextures);
    test::WriteFile(failing / "Config.json", R"({"system_library": ["system.mlib"], "lighting_library": ["system.mlib"],)"
                                             R"( "user_library": ["user.mlib"]})");
    test::WriteFile(failing / "system.mlib", TileLibrary("System"));
    test::WriteFile(failing / "user.mlib", TileLibrary("Customer Library"));
    // Carries the same library id as user.mlib plus an extra appearance "host", which marks
    // content that came from this file.
    test::WriteFile(failing / "host.mlib", TileLibrary("Customer Library", R"(, {"template": "Generic", "id": "host"})"));
    CHostFacade facade;
    ASSERT_FALSE(facade.SetSystemlibrary(Wide(failing.String())));
    ASSERT_TRUE(facade.LoadUserlibrary(Wide(failing / "host.mlib")));

    test::CTempFolder root;
    test::WriteRoot(root.String());
    // This configuration names no user library, so the one found afterwards can only have survived
    // from the first root.
    test::WriteFile(root / "Config.json", R"({"system_library": ["system.mlib"], "lighting_library": ["system.mlib"]})");
    test::WriteFile(root / "system.mlib", TileLibrary("System"));
    ASSERT_TRUE(facade.SetSystemlibrary(Wide(root.String())));
    const auto user = facade.GetMaterialManager()->FindUserAppearanceLibrary("Customer Library");
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user->FindInstance("host"), nullptr);
}

TEST_F(FacadeFiles, ASaveThatThrowsStillRestoresTheUnit) {
    m_facade.SetTextureUnit("cm");
    // A payload of another type than the template's makes the writer raise the bad-cast error.
    m_material->SetProperty("shininess", CPropertyValue::Create<const char*>("glossy"));
    EXPECT_THROW(m_facade.SaveUserLibrary(Wide(m_root / "throws.mlib"), L"", false), boost::bad_any_cast);
    // The save works in metres, so an exception that skipped the way back would leave "m" here and
    // a scale of 2 below.
    EXPECT_EQ(m_facade.GetTextureUnit(), "cm");
    EXPECT_NEAR(Scale().x, 200.0f, 1e-3);
    // The failed save leaves no file behind.
    EXPECT_FALSE(fs::exists(m_root.Path() / "throws.mlib"));
}

TEST_F(FacadeFiles, LoadUserlibraryRemembersItsFile) {
    // The default file comes from the start-up and is not read.
    EXPECT_TRUE(m_facade.LoadUserlibrary(Wide(m_root.String()) + L"/Customer.mlib"));
    const std::wstring file = Wide(m_root / "other.mlib");
    ASSERT_TRUE(m_facade.SaveUserLibrary(file, L"", false));
    // The first load of this path; success makes the facade remember it.
    EXPECT_TRUE(m_facade.LoadUserlibrary(file));
    fs::remove(file.c_str());
    EXPECT_TRUE(m_facade.LoadUserlibrary(file));  // remembered: nothing is read
    // The one-argument library load does go to the disk, so a path that does not exist is reported
    // as false.
    EXPECT_FALSE(m_facade.LoadApperanceLibrary(Wide(m_root / "absent.mlib")));
}

TEST_F(FacadeFiles, SavingCopiesTexturesIntoTheTextureFolder) {
    m_material->GetDiffuseTexture()->SetTextureFile("wood.png");
    // The test does not create this folder; the save has to.
    const std::wstring textures = Wide(m_root / "copied");
    ASSERT_TRUE(m_facade.SaveApperanceLibrary(m_user, Wide(m_root / "with-textures.mlib"), textures, true));
    EXPECT_TRUE(fs::is_regular_file(m_root.Path() / "copied" / "wood.png"));
    // The copy is named by its bare file name, which the saved library refers to.
    m_material->GetDiffuseTexture()->SetTextureFile(m_root / "Textures/wood.png");
    // The target folder already holds wood.png from the first save, so this call also shows that
    // an existing copy does not make the save fail.
    ASSERT_TRUE(m_facade.SaveApperanceLibrary(m_user, Wide(m_root / "with-textures.mlib"), textures, true));
    // Saving with copying changes the material in memory as well: the full path set above has been
    // replaced by the bare name.
    EXPECT_EQ(m_material->GetDiffuseTexture()->GetTextureFile(), "wood.png");
}

TEST_F(FacadeFiles, GuardsOfTheFileOperations) {
    // Both save overloads, to a file and to a folder, turn down a null library by returning false.
    EXPECT_FALSE(m_facade.SaveApperanceLibrary(nullptr, Wide(m_root / "x.mlib"), L"", false));
    EXPECT_FALSE(m_facade.SaveApperanceLibrary(nullptr, Wide(m_root / "x")));
    // Without a start-up, the save and both load forms report false instead of raising.
    CHostFacade unstarted;
    EXPECT_FALSE(unstarted.SaveUserLibrary(L"", L"", false));
    EXPECT_FALSE(unstarted.LoadApperanceLibrary(L"x.mlib"));
    EXPECT_FALSE(unstarted.LoadApperanceLibrary(L"folder", L"id"));
}

}  // namespace
}  // namespace qel
