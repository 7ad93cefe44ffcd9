#include "core/statetree/Node.h"

#include <gtest/gtest.h>

#include <memory>

using vey::INode;
using vey::Node;

namespace {

// Builds a child that knows its parent, the way owners wire nodes up.
std::unique_ptr<Node> attach(Node& parent, const std::string& name)
{
    auto child = std::make_unique<Node>(&parent, name);
    parent.addChild(child.get());
    return child;
}

} // namespace

TEST(Node, PathsSkipEmptyNames)
{
    Node root(nullptr, "");
    auto engine = attach(root, "Engine");
    auto unnamed = attach(*engine, "");
    auto deck = attach(*unnamed, "Deck1");
    Node host(nullptr, "Host");

    EXPECT_EQ(root.fullPath(), "");
    EXPECT_EQ(engine->fullPath(), "/Engine");
    EXPECT_EQ(unnamed->fullPath(), "/Engine");
    EXPECT_EQ(deck->fullPath(), "/Engine/Deck1");
    EXPECT_EQ(host.fullPath(), "/Host");
}

TEST(Node, LookupByNameAndAliases)
{
    Node root(nullptr, "root");
    Node a1(&root, "a"), b(&root, "b"), a2(&root, "a");
    root.addChild(&a1);
    root.addChild(&b);
    root.addChild(&a2);

    EXPECT_TRUE(root.hasChild("a"));
    EXPECT_FALSE(root.hasChild("c"));
    EXPECT_EQ(root.child("a"), &a1);
    EXPECT_EQ(root.findChild("b"), &b);
    EXPECT_EQ(root.child("c"), nullptr);
    EXPECT_EQ(root.children("a"), (INode::List{&a1, &a2}));
    EXPECT_EQ(root.children(), (INode::List{&a1, &b, &a2}));

    // A name appends to what the list holds; an empty name replaces it.
    INode::List out{&b};
    root.collectChildren(out, "a");
    EXPECT_EQ(out, (INode::List{&b, &a1, &a2}));
    out = {&b, &b, &b, &b};
    root.children(out, "");
    EXPECT_EQ(out, (INode::List{&a1, &b, &a2}));

    EXPECT_TRUE(root.attributes().empty());
    EXPECT_EQ(root.attribute("x"), nullptr);
    EXPECT_FALSE(root.hasAttribute("x"));
}

TEST(Node, RemovalClearsParentOnlyForListedChildren)
{
    Node root(nullptr, "root");
    Node a(&root, "a"), b(&root, "b"), stranger(&root, "s");
    root.addChild(&a);
    root.addChild(&b);

    EXPECT_FALSE(root.removeChild(&stranger));
    EXPECT_EQ(stranger.parent(), &root);

    EXPECT_TRUE(root.removeChild(&a));
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_FALSE(root.removeChild(&a));

    EXPECT_FALSE(root.removeChildByName("a"));
    EXPECT_TRUE(root.removeChildByName("b"));
    EXPECT_EQ(b.parent(), nullptr);
    EXPECT_EQ(root.childCount(), 0);
}

TEST(Node, DestructionUnlinksBothWays)
{
    Node root(nullptr, "root");
    auto middle = attach(root, "middle");
    auto leaf = attach(*middle, "leaf");

    middle.reset();
    EXPECT_EQ(root.childCount(), 0);
    // The leaf survives its parent and no longer points at it.
    EXPECT_EQ(leaf->parent(), nullptr);
    EXPECT_EQ(leaf->fullPath(), "/leaf");

    EXPECT_TRUE(root.removeAllChildren());
}

TEST(Node, LookupsFollowRenamesAndRepeatedEntries)
{
    Node root(nullptr, "root");
    Node a(&root, "a"), b(&root, "b"), c(&root, "c");
    for (Node* n : {&a, &b, &c, &a})
        root.addChild(n);

    // A rename moves the child to its new name, in the order it was added.
    c.setName("b");
    a.setName("x");
    EXPECT_FALSE(root.hasChild("a"));
    EXPECT_FALSE(root.hasChild("c"));
    EXPECT_EQ(root.children("b"), (INode::List{&b, &c}));
    EXPECT_EQ(root.children("x"), (INode::List{&a, &a}));
    EXPECT_EQ(root.child("b"), &b);

    // A child listed twice goes one entry at a time, the first one first.
    EXPECT_TRUE(root.removeChild(&a));
    EXPECT_EQ(root.children(), (INode::List{&b, &c, &a}));
    EXPECT_TRUE(root.removeChildByName("b"));
    EXPECT_EQ(root.children(), (INode::List{&c, &a}));
    EXPECT_EQ(root.child("b"), &c);
    EXPECT_TRUE(root.removeChild(&a));
    EXPECT_FALSE(root.hasChild("x"));
    EXPECT_EQ(root.childCount(), 1);
}
