// The texture payload of a property value, with real appearance instances behind it.
#include <memory>
#include <string>
#include <utility>

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include "CAppearanceInstance.h"
#include "CPropertyValue.h"

namespace qel {
namespace {

using TexturePtr = std::shared_ptr<CAppearanceInstance>;

// Every call makes a new appearance, so two textures with equal ids and files are still different
// objects. The pointer comparisons below rely on that.
TexturePtr Texture(const std::string& id, const std::string& file) {
    auto texture = std::make_shared<CAppearanceInstance>(id, "Texture");
    texture->SetTextureFile(file);
    return texture;
}

TEST(PropertyValueTextureTest, CopiesShareTheAppearanceAndCloneSeparatesIt) {
    const CPropertyValue value(Texture("t1", "wood.png"));
    const CPropertyValue copied(value);
    CPropertyValue assigned;
    assigned = value;
    // The const of `copied` ends at the pointer it holds, so this write reaches the one appearance
    // that all three values share.
    copied.GetValue<TexturePtr>()->SetTextureFile("stone.png");
    EXPECT_EQ(value.GetValue<TexturePtr>()->GetTextureFile(), "stone.png");
    EXPECT_EQ(assigned.GetValue<TexturePtr>(), value.GetValue<TexturePtr>());

    // Clone has to copy the appearance behind the pointer too. The clone keeps the id "t1", both
    // through GetId and as the "id" property, but a later write to it must leave "stone.png" in
    // the source.
    const std::shared_ptr<CPropertyValue> cloned = value.Clone();
    const TexturePtr separate = cloned->GetValue<TexturePtr>();
    ASSERT_NE(separate, nullptr);
    EXPECT_NE(separate, value.GetValue<TexturePtr>());
    EXPECT_EQ(separate->GetId(), "t1");
    EXPECT_EQ(separate->GetPropertyValue<std::string>("id"), "t1");
    separate->SetTextureFile("glass.png");
    EXPECT_EQ(value.GetValue<TexturePtr>()->GetTextureFile(), "stone.png");
}

TEST(PropertyValueTextureTest, AssignWritesIntoTheTargetsOwnAppearance) {
    const TexturePtr own = Texture("own", "own.png");
    CPropertyValue target(own);
    // This copy shares `own` with the target. If Assign swapped the target's pointer instead of
    // writing into the object, the copy would still read "own.png" at the end.
    const CPropertyValue holderOfOwn(target);
    const CPropertyValue source(Texture("src", "src.png"));

    target.Assign(source);
    EXPECT_EQ(target.GetValue<TexturePtr>(), own);  // still its own object
    EXPECT_NE(target.GetValue<TexturePtr>(), source.GetValue<TexturePtr>());
    EXPECT_EQ(own->GetTextureFile(), "src.png");
    EXPECT_EQ(own->GetId(), "own");
    EXPECT_EQ(holderOfOwn.GetValue<TexturePtr>()->GetTextureFile(), "src.png");
}

TEST(PropertyValueTextureTest, AssignFromAValueNoLongerNeededStillWritesIntoTheOwnAppearance) {
    const TexturePtr own = Texture("own", "own.png");
    CPropertyValue target(own);
    const TexturePtr other = Texture("src", "src.png");
    CPropertyValue source(other);

    // With a plain payload a move may empty the source, but here the source must still hold
    // `other`, which further owners may be using.
    target.Assign(std::move(source));
    EXPECT_EQ(target.GetValue<TexturePtr>(), own);
    EXPECT_EQ(own->GetTextureFile(), "src.png");
    EXPECT_EQ(source.GetValue<TexturePtr>(), other);  // a texture is never handed over

    CPropertyValue self(3);
    // Moving a value into itself must not clear it before it is read.
    self.Assign(std::move(self));
    EXPECT_EQ(self.GetValue<int>(), 3);
}

TEST(PropertyValueTextureTest, AssignOfTextureIntoAnotherPayloadRaises) {
    CPropertyValue text("x");
    const TexturePtr texture = Texture("t", "t.png");
    const CPropertyValue source(texture);
    // The raise must come before anything is changed: the target keeps "x", and the source keeps
    // its texture and file.
    EXPECT_THROW(text.Assign(source), boost::bad_any_cast);
    EXPECT_EQ(text.GetValue<std::string>(), "x");
    EXPECT_EQ(source.GetValue<TexturePtr>(), texture);
    EXPECT_EQ(texture->GetTextureFile(), "t.png");
}

}  // namespace
}  // namespace qel
