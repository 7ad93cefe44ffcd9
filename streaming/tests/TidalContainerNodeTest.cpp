#include "streaming/providers/TidalContainerNode.h"

#include <gtest/gtest.h>

namespace {

const std::string kNullId = "00000000-0000-0000-0000-000000000000";

TidalContainerNode& addChild(TidalContainerNode& parent, const std::string& id, const std::string& name)
{
    auto child = std::make_unique<TidalContainerNode>(id, parent.id, name, "key/" + id);
    TidalContainerNode& added = *child;
    parent.children.emplace(id, std::move(child));
    return added;
}

} // namespace

TEST(TidalContainerNode, ARootIsMadeOfItsTextsAndRequestsNothing)
{
    // The provider's first node: the null identifier as its own and its parent's, no name, no key.
    const TidalContainerNode root(kNullId, kNullId, "", "");
    EXPECT_EQ(root.id, kNullId);
    EXPECT_EQ(root.parentId, kNullId);
    EXPECT_EQ(root.name, "");
    EXPECT_EQ(root.path, "");
    EXPECT_EQ(root.contentType, 0);
    EXPECT_EQ(root.containerType, 30);
    EXPECT_TRUE(root.children.empty());

    const TidalContainerNode node("id", "parent", "Genres", "genres/house");
    EXPECT_EQ(node.id, "id");
    EXPECT_EQ(node.parentId, "parent");
    EXPECT_EQ(node.name, "Genres");
    EXPECT_EQ(node.path, "genres/house");

    // A filed node draws a fresh identifier of its own.
    const TidalContainerNode first(kNullId, "Moods", 2, 5, "moods");
    const TidalContainerNode second(kNullId, "Moods", 2, 5, "moods");
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.parentId, kNullId);
    EXPECT_EQ(first.contentType, 2);
    EXPECT_EQ(first.containerType, 5);
    EXPECT_EQ(first.path, "moods");
}

TEST(TidalContainerNode, ClearingTakesTheWholeSubtreeAndOnlyIt)
{
    TidalContainerNode root(kNullId, kNullId, "", "");
    TidalContainerNode& genres = addChild(root, "b", "Genres");
    TidalContainerNode& moods = addChild(root, "a", "Moods");
    addChild(addChild(genres, "g1", "House"), "g11", "Deep House");
    addChild(genres, "g2", "Techno");
    addChild(moods, "m1", "Chill");
    moods.contentType = 1;
    moods.containerType = 12;

    // Children are kept in identifier order, whatever the order they came in.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children.begin()->second->name, "Moods");

    genres.clear();
    EXPECT_TRUE(genres.children.empty());
    EXPECT_EQ(genres.name, "Genres") << "the node keeps its own values";
    ASSERT_EQ(moods.children.size(), 1u) << "a sibling's subtree stays";
    EXPECT_EQ(moods.children.at("m1")->name, "Chill");

    moods.clear();
    EXPECT_EQ(moods.contentType, 1);
    EXPECT_EQ(moods.containerType, 12);
    addChild(moods, "m2", "Party");
    EXPECT_EQ(moods.children.size(), 1u) << "a cleared node takes new children";

    root.clear();
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(root.id, kNullId);
}
