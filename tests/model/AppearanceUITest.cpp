/*
 * Tests the walk over a JSON form description and the store that keeps such descriptions by
 * identifier. The walk tests parse JSON text into a CAppearanceUI, call Visit with a builder that
 * logs what it receives, and compare the log with the expected calls in order. Other tests check
 * which exceptions come out of a mistyped description, what a copy shares with its source, and how
 * CAppearanceUIManager adds, replaces, finds and loads descriptions. Most comparisons of
 * descriptions and items are by pointer, so they prove identity and not just equal content.
 */
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <bson/bson.h>

#include "CAppearanceUI.h"
#include "CAppearanceUIBuilder.h"
#include "CAppearanceUIManager.h"
#include "support/TestFiles.h"

namespace qel {
namespace {

using test::CTempFolder;
using test::WriteFile;

// Records each call as "operation label parent", the label being the item's "label" member.
class CRecordingBuilder : public CAppearanceUIBuilder {
public:
    // Each override passes its own fixed name to Record, so an item sent to the wrong operation
    // shows up as a different first word in the log.
    void AddLineEdit(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("LineEdit", item, parentId);
    }
    void AddGroupBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("GroupBox", item, parentId);
    }
    void AddColorButton(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("ColorButton", item, parentId);
    }
    void AddImagePreview(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("ImagePreview", item, parentId);
    }
    void AddSpinBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("SpinBox", item, parentId);
    }
    void AddComboBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("ComboBox", item, parentId);
    }
    void AddCheckBox(const std::shared_ptr<CPropertySet>& item, const std::string& parentId) override {
        Record("CheckBox", item, parentId);
    }

    // Public so that tests can read the log after Visit has returned or thrown. Entry i here
    // belongs to entry i of m_items.
    std::vector<std::string> m_calls;
    // Shared ownership keeps the received items alive for as long as the builder exists, even if
    // the description goes first.
    std::vector<std::shared_ptr<CPropertySet>> m_items;

private:
    // A SpinBox labelled "s" inside group "g1" is logged as "SpinBox s [g1]"; an item at the top
    // level ends in "[]". The label is read as a std::string, so items that reach the builder need
    // a "label" of that type.
    void Record(const char* operation, const std::shared_ptr<CPropertySet>& item, const std::string& parentId) {
        m_calls.push_back(std::string(operation) + " " + item->GetPropertyValue<std::string>("label") + " [" +
                          parentId + "]");
        m_items.push_back(item);
    }
};

// Parses the text and fills a new description from it. The identifier is fixed to "Form.json",
// which the copy test relies on.
std::shared_ptr<CAppearanceUI> Description(const std::string& json) {
    auto ui = std::make_shared<CAppearanceUI>("Form.json");
    ui->FromJson(bson::fromjson(json));
    return ui;
}

// Runs one walk with a fresh builder and returns its log. Visit is expected to return true even
// when nothing is walked, as with an empty or absent "StackPanels". EXPECT_TRUE does not stop the
// function, so the caller still compares the calls after a failure.
std::vector<std::string> Walk(const std::string& json) {
    CRecordingBuilder builder;
    EXPECT_TRUE(Description(json)->Visit(&builder)) << json;
    return builder.m_calls;
}

TEST(AppearanceUITest, WalksDepthFirstInFileOrderWithParentGroups) {
    struct Case {
        const char* json;
        std::vector<std::string> calls;
    };
    // In the first case the walk logs "name", then group "g", then goes down into it and logs "s"
    // with parent "g1" before it returns to the top level for "c", whose parent is empty again.
    const Case cases[] = {
        {R"({"title": "t", "StackPanels": [
             {"type": "LineEdit", "label": "name"},
             {"type": "GroupBox", "label": "g", "id": "g1", "StackPanels": [{"type": "SpinBox", "label": "s"}]},
             {"type": "CheckBox", "label": "c"}]})",
         {"LineEdit name []", "GroupBox g []", "SpinBox s [g1]", "CheckBox c []"}},
        // Nested groups: each child gets its nearest group's id, and after a group the walk
        // goes back to the outer parent.
        {R"({"StackPanels": [
             {"type": "GroupBox", "label": "outer", "id": "o", "StackPanels": [
                 {"type": "GroupBox", "label": "inner", "id": "i", "StackPanels": [
                     {"type": "ColorButton", "label": "colour"}]},
                 {"type": "ImagePreview", "label": "image"}]},
             {"type": "ComboBox", "label": "combo"}]})",
         {"GroupBox outer []", "GroupBox inner [o]", "ColorButton colour [i]", "ImagePreview image [o]",
          "ComboBox combo []"}},
        // A group box without an id gives its children the parent "".
        {R"({"StackPanels": [{"type": "GroupBox", "label": "g", "StackPanels": [{"type": "CheckBox", "label": "c"}]}]})",
         {"GroupBox g []", "CheckBox c []"}},
        // Each of the seven kinds reaches its own operation.
        {R"({"StackPanels": [{"type": "LineEdit", "label": "1"}, {"type": "GroupBox", "label": "2"},
             {"type": "ColorButton", "label": "3"}, {"type": "ImagePreview", "label": "4"},
             {"type": "SpinBox", "label": "5"}, {"type": "ComboBox", "label": "6"},
             {"type": "CheckBox", "label": "7"}]})",
         {"LineEdit 1 []", "GroupBox 2 []", "ColorButton 3 []", "ImagePreview 4 []", "SpinBox 5 []",
          "ComboBox 6 []", "CheckBox 7 []"}},
        // Unknown, mis-cased and missing kinds are skipped; the walk goes on after them.
        {R"({"StackPanels": [{"type": "lineedit", "label": "a"}, {"type": "Slider", "label": "b"},
             {"label": "c"}, {"type": "", "label": "d"}, {"type": "SpinBox", "label": "e"}]})",
         {"SpinBox e []"}},
        // Only a group box has its items walked.
        {R"({"StackPanels": [{"type": "ComboBox", "label": "combo", "id": "x",
             "StackPanels": [{"type": "LineEdit", "label": "inner"}]}]})",
         {"ComboBox combo []"}},
        // A group box whose children are not walked for lack of "StackPanels".
        {R"({"StackPanels": [{"type": "GroupBox", "label": "g", "id": "g1"}, {"type": "LineEdit", "label": "l"}]})",
         {"GroupBox g []", "LineEdit l []"}},
        {R"({"title": "t"})", {}},
        {R"({"title": "t", "StackPanels": []})", {}},
        // Only the top-level "StackPanels" starts the walk.
        {R"({"stackpanels": [{"type": "LineEdit", "label": "l"}]})", {}},
    };
    for (const Case& c : cases) {
        // The JSON text is printed on failure because it is the only thing that tells one table
        // row from another.
        EXPECT_EQ(Walk(c.json), c.calls) << c.json;
    }
}

TEST(AppearanceUITest, EmptyItemsAreSkipped) {
    // A host that builds the lists itself may leave empty items in them, at any level.
    using Items = std::vector<std::shared_ptr<CPropertySet>>;
    // The group starts without "StackPanels"; its children are added by hand below, since the
    // empty entries are null pointers put directly into the lists.
    const std::shared_ptr<CAppearanceUI> ui =
        Description(R"({"StackPanels": [{"type": "GroupBox", "label": "g", "id": "g1"}]})");
    const std::shared_ptr<CPropertySet> group = ui->GetPropertyValue<Items>("StackPanels").front();
    auto child = std::make_shared<CPropertySet>();
    // Values are created from std::string, the type that Record asks for when it reads the label.
    child->SetProperty("type", CPropertyValue::Create(std::string("SpinBox")));
    child->SetProperty("label", CPropertyValue::Create(std::string("s")));
    // Nulls stand both before and after the child, so the walk has to pass over an empty entry and
    // carry on, as well as cope with one at the end of the list.
    group->SetProperty("StackPanels", CPropertyValue::Create(Items{nullptr, child, nullptr}));
    // Replaces the parsed top-level list with one that holds the same group between two nulls.
    ui->SetProperty("StackPanels", CPropertyValue::Create(Items{nullptr, group, nullptr}));

    CRecordingBuilder builder;
    EXPECT_TRUE(ui->Visit(&builder));
    EXPECT_EQ(builder.m_calls, (std::vector<std::string>{"GroupBox g []", "SpinBox s [g1]"}));
}

TEST(AppearanceUITest, BuilderReceivesTheItemWithAllItsMembers) {
    const std::shared_ptr<CAppearanceUI> ui = Description(
        R"({"StackPanels": [{"type": "SpinBox", "label": "s", "property": "shininess", "range": ["0", "100"]}]})");
    CRecordingBuilder builder;
    ASSERT_TRUE(ui->Visit(&builder));
    // Must stop the test on failure, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(builder.m_items.size(), 1u);
    const std::shared_ptr<CPropertySet>& item = builder.m_items.front();
    EXPECT_EQ(item->GetPropertyValue<std::string>("property"), "shininess");
    // The bounds stay strings, in file order; the walk hands them over without turning them into
    // numbers.
    EXPECT_EQ(item->GetPropertyValue<std::vector<std::string>>("range"), (std::vector<std::string>{"0", "100"}));
    // The builder holds the description's own item, not a copy.
    EXPECT_EQ(item, ui->GetPropertyValue<std::vector<std::shared_ptr<CPropertySet>>>("StackPanels").front());
}

// A member of the wrong type ends the walk with an exception, and calls already made are not
// undone. A builder may therefore be left with part of a form.
TEST(AppearanceUITest, MistypedMembersRaiseAfterTheCallsBeforeThem) {
    struct Case {
        const char* json;
        std::vector<std::string> callsBefore;
    };
    // The two group rows fix the order of steps: the group's own call comes first, and its "id"
    // and children are read afterwards. The row with an array as "id" has no "StackPanels", so the
    // identifier is read even when there are no children to pass it to. In the last row the
    // children are strings, not property sets, so the list has the wrong element type.
    const Case cases[] = {
        {R"({"StackPanels": "none"})", {}},
        {R"({"StackPanels": [{"type": "LineEdit", "label": "l"}, {"type": {"kind": "SpinBox"}}]})",
         {"LineEdit l []"}},
        {R"({"StackPanels": [{"type": "GroupBox", "label": "g", "id": ["g1"]}]})", {"GroupBox g []"}},
        {R"({"StackPanels": [{"type": "GroupBox", "label": "g", "StackPanels": ["a", "b"]}]})", {"GroupBox g []"}},
    };
    for (const Case& c : cases) {
        // Declared outside EXPECT_THROW so that the log survives the exception and can be compared
        // below.
        CRecordingBuilder builder;
        EXPECT_THROW(Description(c.json)->Visit(&builder), boost::bad_any_cast) << c.json;
        EXPECT_EQ(builder.m_calls, c.callsBefore) << c.json;
    }
}

TEST(AppearanceUITest, CopyKeepsIdentifierAndSharesValues) {
    const std::shared_ptr<CAppearanceUI> ui = Description(R"({"title": "t"})");
    CAppearanceUI copy(*ui);
    EXPECT_EQ(copy.GetId(), "Form.json");
    // Equal pointers mean that the copy refers to the same value object as the source.
    EXPECT_EQ(copy.FindProperty("title"), ui->FindProperty("title"));

    CAppearanceUI assigned("Other.json");
    // Gives the target a property the source lacks, to show that assignment replaces the whole set
    // and does not merge into it.
    assigned.SetProperty("own", CPropertyValue::Create("x"));
    assigned = copy;
    EXPECT_EQ(assigned.GetId(), "Form.json");
    EXPECT_EQ(assigned.FindProperty("own"), nullptr);
    EXPECT_EQ(assigned.FindProperty("title"), ui->FindProperty("title"));
    // The identifier belongs to each object, unlike the shared values, so renaming one leaves the
    // other as it was.
    assigned.SetId("Renamed.json");
    EXPECT_EQ(assigned.GetId(), "Renamed.json");
    EXPECT_EQ(copy.GetId(), "Form.json");
}

TEST(AppearanceUIManagerTest, AddReplacesAndFindIsExact) {
    CAppearanceUIManager manager;
    // The first two share an identifier but are separate objects, so the pointer comparisons below
    // can tell which one is stored.
    const auto first = std::make_shared<CAppearanceUI>("Glass.json");
    const auto second = std::make_shared<CAppearanceUI>("Glass.json");
    const auto other = std::make_shared<CAppearanceUI>("Metal.json");
    EXPECT_EQ(manager.Find("Glass.json"), nullptr);
    manager.Add(first);
    manager.Add(other);
    EXPECT_EQ(manager.Find("Glass.json"), first);
    manager.Add(second);
    EXPECT_EQ(manager.Find("Glass.json"), second);
    EXPECT_EQ(manager.Find("Metal.json"), other);
    // Lookup is case-sensitive and needs the whole identifier, including the extension.
    EXPECT_EQ(manager.Find("glass.json"), nullptr);
    EXPECT_EQ(manager.Find("Glass"), nullptr);

    // Adding a null pointer must neither crash nor create an entry under the empty identifier.
    manager.Add(std::shared_ptr<CAppearanceUI>());
    EXPECT_EQ(manager.Find(""), nullptr);

    // Copies share the descriptions but not the store.
    CAppearanceUIManager copy(manager);
    EXPECT_EQ(copy.Find("Glass.json"), second);
    // Puts the older description back in the copy alone; the original store must still return the
    // newer one.
    copy.Add(first);
    EXPECT_EQ(manager.Find("Glass.json"), second);
}

TEST(AppearanceUIManagerTest, LoadFromFile) {
    CTempFolder folder;
    const std::string later = folder / "later.json";
    const std::string untitled = folder / "untitled.json";
    WriteFile(folder / "form.json",
              R"({"title": "Glass", "StackPanels": [{"type": "CheckBox", "label": "c"}]})");
    WriteFile(later, R"({"title": "Later", "StackPanels": [{"type": "LineEdit", "label": "l"}]})");
    // The member is spelled "Title", and names are matched by case, so this file counts as having
    // no title although it is valid JSON.
    WriteFile(untitled, R"({"Title": "no", "StackPanels": [{"type": "LineEdit", "label": "l"}]})");

    CAppearanceUIManager manager;
    // A load that fails this way returns false and stores nothing under the requested identifier.
    EXPECT_FALSE(manager.LoadFromFile(folder / "absent.json", "Absent.json"));
    EXPECT_EQ(manager.Find("Absent.json"), nullptr);
    EXPECT_FALSE(manager.LoadFromFile(folder.String(), "Folder.json"));  // a folder is no file
    EXPECT_FALSE(manager.LoadFromFile(untitled, "Untitled.json"));
    EXPECT_EQ(manager.Find("Untitled.json"), nullptr);

    // The second argument, not the file name, becomes both the lookup key and the description's
    // identifier.
    ASSERT_TRUE(manager.LoadFromFile(folder / "form.json", "GlassSchemaUI.json"));
    std::shared_ptr<CAppearanceUI> ui = manager.Find("GlassSchemaUI.json");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetId(), "GlassSchemaUI.json");
    EXPECT_EQ(ui->GetPropertyValue<std::string>("title"), "Glass");
    CRecordingBuilder builder;
    ASSERT_TRUE(ui->Visit(&builder));
    EXPECT_EQ(builder.m_calls, (std::vector<std::string>{"CheckBox c []"}));

    // A file without a title leaves the description stored before; a later file replaces it.
    EXPECT_FALSE(manager.LoadFromFile(untitled, "GlassSchemaUI.json"));
    // The pointer held since the first load shows that the failed load left the very same object
    // in place.
    EXPECT_EQ(manager.Find("GlassSchemaUI.json"), ui);
    ASSERT_TRUE(manager.LoadFromFile(later, "GlassSchemaUI.json"));
    ui = manager.Find("GlassSchemaUI.json");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->GetPropertyValue<std::string>("title"), "Later");
    // One item, not two: the second load starts from a new list and does not append to the
    // "CheckBox" item loaded earlier.
    EXPECT_EQ(ui->FindProperty("StackPanels")->GetValue<std::vector<std::shared_ptr<CPropertySet>>>().size(), 1u);
}

// Broken text is reported differently from an absent or untitled file: the parser's exception
// passes through LoadFromFile in place of a false result, so callers have to handle both.
TEST(AppearanceUIManagerTest, TextThatIsNotJsonRaisesTheReadersError) {
    CTempFolder folder;
    // The array and the object are left unclosed, so the parser runs out of text after a valid
    // title.
    WriteFile(folder / "broken.json", R"({"title": "t", "StackPanels": [)");
    CAppearanceUIManager manager;
    EXPECT_THROW(manager.LoadFromFile(folder / "broken.json", "Broken.json"), bson::assertion);
    // The title was readable before the error, yet no partly read description is stored.
    EXPECT_EQ(manager.Find("Broken.json"), nullptr);
}

}  // namespace
}  // namespace qel
