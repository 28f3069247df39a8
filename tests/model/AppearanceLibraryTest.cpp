/*
 * Checks a store that maps text identifiers to shared appearance instances, seen through its
 * public calls and its iterators. The tests cover adding, finding and deleting, the order of
 * iteration, what happens when a stored instance is renamed, and what copies share. Instances are
 * compared by pointer, so a match means the very same object and not merely an equal one.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CAppearanceInstance.h"
#include "CAppearanceLibrary.h"

namespace qel {
namespace {

std::shared_ptr<CAppearanceInstance> Instance(const std::string& id) {
    return std::make_shared<CAppearanceInstance>(id, "Generic");
}

// Collects the keys in iteration order and leaves them unsorted, so callers can test the order
// itself. Each entry is also checked to hold an instance.
std::vector<std::string> Ids(const CAppearanceLibrary& library) {
    std::vector<std::string> ids;
    for (const auto& entry : library) {
        EXPECT_NE(entry.second, nullptr);
        ids.push_back(entry.first);
    }
    return ids;
}

TEST(AppearanceLibraryTest, AddFindAndDelete) {
    CAppearanceLibrary library;
    EXPECT_EQ(library.count(), 0);
    EXPECT_TRUE(library.ClearInstances());
    EXPECT_EQ(library.GetName(), "");
    EXPECT_EQ(library.GetId(), "");

    const auto first = Instance("m1");
    EXPECT_FALSE(library.AddInstance(std::shared_ptr<CAppearanceInstance>()));
    EXPECT_TRUE(library.AddInstance(first));
    EXPECT_FALSE(library.AddInstance(Instance("m1")));  // the first one stays
    EXPECT_EQ(library.FindInstance("m1"), first);
    EXPECT_EQ(library.FindInstance("M1"), nullptr);     // identifiers are case-sensitive
    EXPECT_EQ(library.count(), 1);

    EXPECT_FALSE(library.DeleteInstance("M1"));
    EXPECT_TRUE(library.DeleteInstance("m1"));
    EXPECT_FALSE(library.DeleteInstance("m1"));
    EXPECT_EQ(library.FindInstance("m1"), nullptr);
    EXPECT_EQ(library.count(), 0);
}

TEST(AppearanceLibraryTest, IteratesInByteOrderAndClears) {
    CAppearanceLibrary library;
    for (const char* id : {"b", "a", "_", "B", ""}) ASSERT_TRUE(library.AddInstance(Instance(id)));
    // Order follows character codes: the empty string first, then "B" (66), "_" (95), "a" (97) and
    // "b" (98). The insertion order b, a, _, B has no influence.
    EXPECT_EQ(Ids(library), (std::vector<std::string>{"", "B", "_", "a", "b"}));
    EXPECT_EQ(library.count(), 5);
    EXPECT_TRUE(library.ClearInstances());
    EXPECT_EQ(library.count(), 0);
    EXPECT_EQ(library.begin(), library.end());
}

TEST(AppearanceLibraryTest, InstanceStaysUnderTheIdentifierItWasAddedWith) {
    CAppearanceLibrary library;
    const auto instance = Instance("old");
    ASSERT_TRUE(library.AddInstance(instance));
    // Renaming the instance does not move its entry: the key stays "old", which leaves "new" free
    // for another instance below.
    instance->SetId("new");
    EXPECT_EQ(library.FindInstance("new"), nullptr);
    EXPECT_EQ(library.FindInstance("old"), instance);
    EXPECT_TRUE(library.AddInstance(Instance("new")));
    EXPECT_EQ(Ids(library), (std::vector<std::string>{"new", "old"}));
}

TEST(AppearanceLibraryTest, CopiesShareTheInstances) {
    CAppearanceLibrary library;
    library.SetName("Lib");
    library.SetId("lib-1");
    ASSERT_TRUE(library.AddInstance(Instance("m1")));
    ASSERT_TRUE(library.AddInstance(Instance("m2")));

    CAppearanceLibrary copy(library);
    EXPECT_EQ(copy.GetName(), "Lib");
    EXPECT_EQ(copy.GetId(), "lib-1");
    EXPECT_EQ(copy.FindInstance("m1"), library.FindInstance("m1"));
    copy.FindInstance("m1")->SetName("changed");
    EXPECT_EQ(library.FindInstance("m1")->GetName(), "changed");
    EXPECT_TRUE(copy.DeleteInstance("m2"));
    // Deleting from the copy removes only the copy's entry, so the two share instances but not the
    // map.
    EXPECT_NE(library.FindInstance("m2"), nullptr);

    // Assignment drops the target's own entries before taking the source's.
    CAppearanceLibrary assigned;
    ASSERT_TRUE(assigned.AddInstance(Instance("own")));
    assigned = copy;
    EXPECT_EQ(Ids(assigned), (std::vector<std::string>{"m1"}));
    EXPECT_EQ(assigned.FindInstance("m1"), library.FindInstance("m1"));
    EXPECT_EQ(assigned.GetName(), "Lib");
    EXPECT_EQ(assigned.GetId(), "lib-1");

    CAppearanceLibrary& self = assigned;
    // Self-assignment must keep the entries; dropping the target's own entries first would lose
    // "m1" here.
    assigned = self;
    EXPECT_EQ(Ids(assigned), (std::vector<std::string>{"m1"}));
}

}  // namespace
}  // namespace qel
