/*
 * Exercises the material facade from the host's side, from the state before any start-up to a
 * second start on another root. The fixture writes a small root folder, starts a facade on it and
 * keeps the user library at hand, so that a test can compare what the library holds with what the
 * facade maps to state sets. These two records can differ: a material may be mapped without being
 * in the user library, or be in the library without a state set. Tests that need an unstarted or
 * failed facade build their own instead of using the fixture.
 */
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kernou/StringTrans.h>
#include <tavrel/StateSet.h>
#include <tavrel/Texture.h>
#include <tavrel/TextureState.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"
#include "CAppearanceLibraryManager.h"
#include "CMaterialLibrary.h"
#include "support/RootFolder.h"

namespace qel {
namespace {

using test::Wide;

// A host's facade: public construction, and a record of the removals it is asked for.
class CHostFacade : public CMaterialLibrary {
public:
    CHostFacade() = default;
    ~CHostFacade() override = default;

    // Declaring this overload hides the base overloads of the same name, so the using-declaration
    // below brings them back for the tests that pass a state set. The identifier arrives by
    // reference and is read once more after the base call, which would go wrong if it referred to
    // storage freed by the removal.
    bool RemoveMaterial(const std::wstring& id) override {
        m_removed.push_back(id);
        const bool result = CMaterialLibrary::RemoveMaterial(id);
        m_removed.push_back(id);  // the identifier is still valid after the entry was erased
        return result;
    }
    using CMaterialLibrary::RemoveMaterial;

    // Holds two entries for each removal by identifier, one from before and one from after the
    // base call.
    std::vector<std::wstring> m_removed;
};

// A facade started on a small root, with a registered "Customer Library".
class Facade : public ::testing::Test {
protected:
    // The root has to be written before the start reads it, and the user library can be looked up
    // only once the manager exists.
    void SetUp() override {
        test::WriteRoot(m_root.String());
        test::StartWithUserLibrary(m_facade, m_root.String());
        m_user = m_facade.GetMaterialManager()->FindUserAppearanceLibrary("Customer Library");
    }
    // Members are destroyed in reverse order, so the library pointer and the facade go before the
    // folder they were started on.
    test::CTempFolder m_root;
    CHostFacade m_facade;
    std::shared_ptr<CAppearanceLibrary> m_user;
};

// Before a start there is no manager, and the calls must answer with null or false instead of
// dereferencing it. Removing by state set is the exception: a set that is not mapped counts as
// removed and gives true, while a null one gives false.
TEST(FacadeWithoutStart, GuardsGiveEmptyResults) {
    CHostFacade facade;
    EXPECT_EQ(facade.GetMaterialManager(), nullptr);
    EXPECT_EQ(facade.CreateMaterial("Generic", L"x"), nullptr);
    EXPECT_EQ(facade.CreateMaterialInstance("Generic"), nullptr);
    EXPECT_EQ(facade.FindMaterial(L"x"), nullptr);
    EXPECT_FALSE(facade.RemoveMaterial(L"x"));
    EXPECT_FALSE(facade.ClearMap());
    EXPECT_FALSE(facade.IsPBREnabled());
    CRefPtr<CStateSet> stateSet(new CStateSet());
    EXPECT_TRUE(facade.RemoveMaterial(stateSet.get()));
    EXPECT_FALSE(facade.RemoveMaterial(static_cast<const CStateSet*>(nullptr)));
    EXPECT_EQ(facade.GetTextureUnit(), "m");
}

// The 38 characters are two braces, 32 hexadecimal digits and 4 hyphens. With the opening brace at
// index 0 the groups cover 1-8, 10-13, 15-18, 20-23 and 25-36, which puts the hyphens at 9, 14, 19
// and 24.
TEST(FacadeWithoutStart, NewGuidTexts) {
    CHostFacade facade;
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string guid = facade.newGUID();
        // Must stop the test on a wrong length, since the loops below index up to position 36.
        ASSERT_EQ(guid.size(), 38u) << guid;
        EXPECT_EQ(guid.front(), '{');
        EXPECT_EQ(guid.back(), '}');
        for (std::size_t k : {9u, 14u, 19u, 24u}) EXPECT_EQ(guid[k], '-') << guid;
        for (std::size_t k = 1; k < 37; ++k) {
            if (guid[k] == '-') continue;
            const char c = guid[k];
            // The cast matters because the character classification functions are undefined for
            // negative values, which a plain char can hold.
            ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << guid;
            // The third group is lower case, every other one upper case.
            if (std::isalpha(static_cast<unsigned char>(c))) {
                if (k >= 15 && k <= 18) {
                    EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << guid;
                } else {
                    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c))) << guid;
                }
            }
        }
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 50u);
}

// A failed start leaves a manager behind, but it must not count as started. The pointer is kept to
// show that the later, successful start reuses that object, so pointers a host took earlier stay
// good.
TEST(FacadeStart, FailedStartUpKeepsTheManagerAndRunsAgainOnTheNextRoot) {
    test::CTempFolder empty;
    CHostFacade facade;
    EXPECT_FALSE(facade.SetSystemlibrary(Wide(empty.String())));
    ASSERT_NE(facade.GetMaterialManager(), nullptr);
    CAppearanceLibraryManager* manager = facade.GetMaterialManager();
    // The next call starts again, and fails again on a root that is still empty.
    EXPECT_FALSE(facade.SetSystemlibrary(Wide(empty.String())));
    EXPECT_EQ(facade.CreateMaterial("Generic", L""), nullptr);

    // On a complete root the same manager starts, with that root.
    test::CTempFolder root;
    test::WriteRoot(root.String());
    EXPECT_TRUE(facade.SetSystemlibrary(Wide(root.String())));
    EXPECT_EQ(facade.GetMaterialManager(), manager);
    EXPECT_EQ(manager->GetLibraryPath(), root.String());
    EXPECT_NE(manager->FindTemplate("Generic"), nullptr);
}

TEST_F(Facade, MaterialsFromTemplates) {
    // Both calls pass the same arguments, so the differing identifiers of 38 characters, the
    // length newGUID gives, must have been generated.
    const auto first = m_facade.CreateMaterial("Generic", L"");
    const auto second = m_facade.CreateMaterial("Generic", L"");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetId().size(), 38u);
    EXPECT_NE(first->GetId(), second->GetId());
    // Held in a reference pointer so that the later comparison is made against a state set that is
    // still alive.
    const CRefPtr<CStateSet> firstSet = m_facade.GetStateSetbyAppearance(first);
    ASSERT_TRUE(firstSet.valid());
    EXPECT_NE(firstSet, m_facade.GetStateSetbyAppearance(second));
    EXPECT_EQ(m_facade.FindMaterial(Wide(first->GetId())), first);
    EXPECT_EQ(m_facade.GetIDbyStateSet(firstSet.get()), Wide(first->GetId()));
    EXPECT_TRUE(m_facade.IsStateSetExist(firstSet.get()));

    // An identifier the user library holds comes back unchanged; nothing new is mapped.
    EXPECT_EQ(m_facade.CreateMaterial("Generic", Wide(first->GetId())), first);
    EXPECT_EQ(m_facade.GetStateSetbyAppearance(first), firstSet);
    auto unmapped = std::make_shared<CAppearanceInstance>("unmapped", "Generic");
    // Adding straight to the library bypasses the facade, which leaves the instance without a
    // state set. CreateMaterial then returns it by its identifier and still maps nothing.
    m_user->AddInstance(unmapped);
    EXPECT_EQ(m_facade.CreateMaterial("Generic", L"unmapped"), unmapped);
    EXPECT_FALSE(m_facade.GetStateSetbyID(L"unmapped").valid());

    // A failed creation must leave no trace in either record, neither the library nor the map.
    EXPECT_EQ(m_facade.CreateMaterial("NoSuchTemplate", L"n"), nullptr);
    EXPECT_EQ(m_user->FindInstance("n"), nullptr);
    EXPECT_FALSE(m_facade.IsMaterialExist(L"n"));
}

// CreateMaterialInstance maps the material but does not put it in the user library. FindMaterial
// therefore returns null while IsMaterialExist is true, and removal has to work from the map
// alone.
TEST_F(Facade, MaterialOutsideTheUserLibrary) {
    const auto instance = m_facade.CreateMaterialInstance("Generic");
    ASSERT_NE(instance, nullptr);
    const std::wstring id = Wide(instance->GetId());
    EXPECT_EQ(m_facade.FindMaterial(id), nullptr);
    EXPECT_TRUE(m_facade.IsMaterialExist(id));
    EXPECT_TRUE(m_facade.GetStateSetbyID(id).valid());
    EXPECT_TRUE(m_facade.RemoveMaterial(id));
    EXPECT_FALSE(m_facade.IsMaterialExist(id));
}

TEST_F(Facade, MaterialFromAHostStateSet) {
    CRefPtr<CStateSet> host(new CStateSet());
    // Channels of 0 to 255 become floats of 0 to 1, so 255 is expected as exactly 1 below.
    host->SetAmbient(CColor(255, 0, 0, 255));
    host->SetDiffuse(CColor(0, 255, 0, 255));
    host->SetSpecular(CColor(0, 0, 255, 255));
    host->SetShininess(12.0f);
    CRefPtr<CTexture> texture(new CTexture(L"/textures/host.png"));
    host->CreateTextureState(texture.get(), 0);

    const auto instance = m_facade.CreateMaterial(host.get(), L"host");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetAmbient(), CVec4<float>(1, 0, 0, 1));
    EXPECT_EQ(instance->GetPropertyValue<CVec4<float>>("specular_color"), CVec4<float>(0, 0, 1, 1));
    EXPECT_EQ(instance->GetShininess(), 12.0f);
    EXPECT_EQ(instance->GetEditType(), 1);
    EXPECT_EQ(instance->GetDiffuseTexture()->GetTextureFile(), "/textures/host.png");
    // The host's own state set is mapped, not a translated one, so the host keeps drawing with the
    // object it passed in.
    EXPECT_EQ(m_facade.GetStateSetbyID(L"host"), host);

    // Already mapped: the mapped material is returned and the identifier passed is ignored.
    EXPECT_EQ(m_facade.CreateMaterial(host.get(), L"other"), instance);
    EXPECT_EQ(m_user->FindInstance("other"), nullptr);
    EXPECT_EQ(m_facade.CreateMaterial(static_cast<const CStateSet*>(nullptr), L"x"), nullptr);
}

// All three textures are created for unit 0, and with an environment map index set the diffuse
// texture comes from the third. Without an index, as in the test above, the first one is read.
TEST_F(Facade, HostStateSetWithEnvironmentMapReadsTheThirdTextureState) {
    CRefPtr<CStateSet> host(new CStateSet());
    host->SetEnvironmentMapIdx(0);
    CRefPtr<CTexture> a(new CTexture(L"a.png")), b(new CTexture(L"b.png")), c(new CTexture(L"c.png"));
    host->CreateTextureState(a.get(), 0);
    host->CreateTextureState(b.get(), 0);
    host->CreateTextureState(c.get(), 0);
    const auto instance = m_facade.CreateMaterial(host.get(), L"env");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetDiffuseTexture()->GetTextureFile(), "c.png");
}

TEST_F(Facade, CopiesAndARefusedCopy) {
    const auto source = m_facade.CreateMaterial("Generic", L"source");
    const auto copy = m_facade.CopyMaterial(source, L"copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetId(), "copy");
    EXPECT_EQ(copy->GetEditType(), 1);
    EXPECT_EQ(m_user->FindInstance("copy"), copy);
    // The copy needs a texture object of its own, or editing its texture would also change the
    // source material.
    EXPECT_NE(copy->GetDiffuseTexture(), source->GetDiffuseTexture());
    ASSERT_TRUE(m_facade.GetStateSetbyID(L"copy").valid());

    // A copy onto an identifier the user library holds is refused: nothing changes.
    const CRefPtr<CStateSet> before = m_facade.GetStateSetbyID(L"copy");
    EXPECT_EQ(m_facade.CopyMaterial(source, L"copy"), nullptr);
    EXPECT_EQ(m_user->FindInstance("copy"), copy);
    EXPECT_EQ(m_facade.GetStateSetbyID(L"copy"), before);
    EXPECT_EQ(m_facade.CopyMaterial(nullptr, L"x"), nullptr);
}

TEST_F(Facade, RemovalsAndTheirResults) {
    const auto instance = m_facade.CreateMaterial("Generic", L"r");
    const CRefPtr<CStateSet> stateSet = m_facade.GetStateSetbyID(L"r");
    // An empty identifier is refused with false, whereas an identifier or state set that is simply
    // not known gives true. A true result therefore does not prove that something was removed.
    EXPECT_FALSE(m_facade.RemoveMaterial(L""));
    EXPECT_TRUE(m_facade.RemoveMaterial(L"unknown"));
    CRefPtr<CStateSet> unmapped(new CStateSet());
    EXPECT_TRUE(m_facade.RemoveMaterial(unmapped.get()));
    EXPECT_TRUE(m_facade.IsMaterialExist(L"r"));

    // The calls above were recorded too, so the list is emptied to leave just the removal under
    // test.
    m_facade.m_removed.clear();
    EXPECT_TRUE(m_facade.RemoveMaterial(stateSet.get()));
    // Two entries mean one pass through the override: removal by state set is routed through the
    // virtual removal by identifier, so a host overriding that one sees both.
    EXPECT_EQ(m_facade.m_removed, (std::vector<std::wstring>{L"r", L"r"}));
    EXPECT_FALSE(m_facade.IsMaterialExist(L"r"));
    EXPECT_EQ(m_user->FindInstance("r"), nullptr);
}

TEST_F(Facade, ClearMapLeavesAStateSetTheHostHoldsAlive) {
    m_facade.CreateMaterial("Generic", L"kept");
    const CRefPtr<CStateSet> held = m_facade.GetStateSetbyID(L"kept");
    const float shininess = held->GetShininess();
    EXPECT_TRUE(m_facade.ClearMap());
    EXPECT_FALSE(m_facade.IsMaterialExist(L"kept"));
    EXPECT_EQ(m_user->count(), 0);
    // The one reference left is the local pointer, which shows that the map and the library gave
    // up theirs.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->GetShininess(), shininess);
}

TEST_F(Facade, PbrSwitchSetsTheLevelAndTranslatesAgain) {
    m_facade.CreateMaterial("Generic", L"pbr");
    EXPECT_FALSE(m_facade.IsPBREnabled());
    m_facade.SetPBREnabled(true);
    EXPECT_TRUE(m_facade.IsPBREnabled());
    EXPECT_EQ(m_facade.GetMaterialManager()->GetShaderLevelOfDetail(), CAppearanceLibraryManager::LodStandard);
    // Moves the level away from what the switch set, so the next check shows that switching off
    // sets the full level whatever was chosen in between.
    m_facade.GetMaterialManager()->SetShaderLevelOfDetail(CAppearanceLibraryManager::LodFast);
    m_facade.SetPBREnabled(false);
    EXPECT_EQ(m_facade.GetMaterialManager()->GetShaderLevelOfDetail(), CAppearanceLibraryManager::LodFull);
}

// The instance is made by the manager and added to the library directly, so it starts without a
// state set; UpdateMaterial creates the missing one.
TEST_F(Facade, UpdateMaterialMapsAnUnmappedMaterial) {
    auto instance = m_facade.GetMaterialManager()->CreateAppearanceInstance(
        m_facade.GetMaterialManager()->FindTemplate("Generic"), "later");
    m_user->AddInstance(instance);
    EXPECT_FALSE(m_facade.IsMaterialExist(L"later"));
    m_facade.UpdateMaterial(L"later");
    EXPECT_TRUE(m_facade.IsMaterialExist(L"later"));
}

// After a successful start a further call returns true but changes nothing: the manager and its
// first root stay. Only a start that failed is run again with the new root.
TEST_F(Facade, SecondStartKeepsTheFirstManager) {
    test::CTempFolder other;
    test::WriteRoot(other.String());
    CAppearanceLibraryManager* manager = m_facade.GetMaterialManager();
    EXPECT_TRUE(m_facade.SetSystemlibrary(Wide(other.String())));
    EXPECT_EQ(m_facade.GetMaterialManager(), manager);
    EXPECT_EQ(manager->GetLibraryPath(), m_root.String());
}

}  // namespace
}  // namespace qel
