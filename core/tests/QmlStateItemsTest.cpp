/*
 * Checks how QML items build their part of the state tree. Nested node items turn into paths,
 * property items bind to a property below their node, and redirect items forward names to chosen
 * targets. The map is set at the top and found by inner items through their chain of parents, so
 * nodes and bindings appear once the items above have both an id and a map. The tests change one
 * input, such as a map, an id, a parent or a type, and then read the map by path to see what was
 * built, listed or left alone.
 */
#include "core/tests/QmlTestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/RedirectProperty.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

namespace {

using namespace statetreetest;
using namespace qm25test;

// Returns an empty list both for a node without children and for a property that holds no child
// list, so an empty result does not tell the two apart. Asking for an unknown path also creates it
// as an empty property.
QStringList childrenOf(StateMap* map, const char* path)
{
    vey::refptr<ChildListTranslator> list = toChildListTranslator(map->findProperty(path).get());
    return list ? list->children() : QStringList();
}

class QmlStateNodeTest : public QmlFixture
{
};

TEST_F(QmlStateNodeTest, NodesAppearWhenTheTopItemGetsItsMap)
{
    auto root = create<QmlStateNodeItem>(R"(
StateNode {
    nodeId: "GUI"
    StateNode { objectName: "deck"; nodeId: "Deck1"
        StateNode { objectName: "fx"; nodeId: "FX" }
    }
})");
    ASSERT_TRUE(root);
    auto* deck = child<QmlStateNodeItem>(root.get(), "deck");
    auto* fx = child<QmlStateNodeItem>(root.get(), "fx");
    // Ids and parents are already in place, but without a map no node is built anywhere in the
    // chain.
    EXPECT_FALSE(root->stateNode());
    EXPECT_FALSE(deck->stateNode());
    EXPECT_EQ(deck->stateMap(), nullptr);
    EXPECT_EQ(fx->parentNodeItem(), deck);

    int deckChanges = 0;
    QObject::connect(deck, &QmlStateNodeItem::stateNodeChanged, [&] { ++deckChanges; });
    // The map is given to the top item alone, and the nodes below are built before the call
    // returns. A child's path starts with its parent's, as in "/GUI" and then "/GUI/Deck1", so the
    // parent needs its node first.
    root->setStateMap(map.get());
    ASSERT_TRUE(fx->stateNode());
    EXPECT_EQ(root->stateNode()->fullPath(), "/GUI");
    EXPECT_EQ(deck->stateNode()->fullPath(), "/GUI/Deck1");
    EXPECT_EQ(fx->stateNode()->fullPath(), "/GUI/Deck1/FX");
    EXPECT_EQ(deckChanges, 1);
    EXPECT_EQ(fx->stateMap(), map.get()); // found through the chain
    // A node's id is also listed in its parent's "children" property. Code that walks the tree by
    // these lists depends on them matching the nodes.
    EXPECT_EQ(childrenOf(map.get(), "/GUI/children"), QStringList{QStringLiteral("Deck1")});
    EXPECT_EQ(childrenOf(map.get(), "/GUI/Deck1/children"), QStringList{QStringLiteral("FX")});
}

TEST_F(QmlStateNodeTest, OnlyRealChangesRebuild)
{
    auto root = create<QmlStateNodeItem>(R"(StateNode { nodeId: "GUI"; stateMap: map })");
    ASSERT_TRUE(root && root->stateNode());
    int nodeChanges = 0, idChanges = 0, mapChanges = 0;
    QObject::connect(root.get(), &QmlStateNodeItem::stateNodeChanged, [&] { ++nodeChanges; });
    QObject::connect(root.get(), &QmlStateNodeItem::nodeIdChanged, [&] { ++idChanges; });
    QObject::connect(root.get(), &QmlStateNodeItem::stateMapChanged, [&] { ++mapChanges; });
    // A plain pointer will do, because it serves to compare identity and is not followed after the
    // node may have been replaced.
    StateNode* first = root->stateNode().get();

    // Writing the values already set must not touch the node: no signal fires and the same node
    // object stays in use.
    root->setNodeId(QStringLiteral("GUI"));
    root->setStateMap(map.get());
    EXPECT_EQ(nodeChanges + idChanges + mapChanges, 0);
    EXPECT_EQ(root->stateNode().get(), first);

    auto other = makeMap();
    root->setStateMap(other.get()); // same name, new map: a new node
    EXPECT_EQ(nodeChanges, 1);
    EXPECT_EQ(mapChanges, 1);
    EXPECT_EQ(root->stateNode()->stateMap(), other);

    // A node needs an id, so clearing it removes the node. That makes two node changes, the new
    // map and this one; clearing it again is no change and adds none.
    root->setNodeId(QString());
    EXPECT_FALSE(root->stateNode());
    EXPECT_EQ(nodeChanges, 2);
    root->setNodeId(QString());
    EXPECT_EQ(nodeChanges, 2);
    EXPECT_EQ(idChanges, 1);
}

TEST_F(QmlStateNodeTest, MovingAnItemRebuildsItsNodeBelowTheNewParent)
{
    auto root = create<QmlStateNodeItem>(R"(
StateNode {
    nodeId: "GUI"; stateMap: map
    StateNode { objectName: "left"; nodeId: "Left"
        StateNode { objectName: "moving"; nodeId: "Browser" }
    }
    StateNode { objectName: "right"; nodeId: "Right" }
})");
    ASSERT_TRUE(root);
    auto* moving = child<QmlStateNodeItem>(root.get(), "moving");
    auto* right = child<QmlStateNodeItem>(root.get(), "right");
    EXPECT_EQ(moving->stateNode()->fullPath(), "/GUI/Left/Browser");

    QmlStateNodeItem* announced = nullptr;
    QObject::connect(moving, &QmlStateNodeItem::parentNodeItemChanged,
                     [&](QmlStateNodeItem* p) { announced = p; });
    // The node is rebuilt under the new parent and the signal sent before this call returns, so
    // the next lines can read the results without waiting.
    moving->setParentItem(right);
    EXPECT_EQ(announced, right);
    EXPECT_EQ(moving->stateNode()->fullPath(), "/GUI/Right/Browser");
    EXPECT_EQ(childrenOf(map.get(), "/GUI/Right/children"), QStringList{QStringLiteral("Browser")});
    // The node it left is out of the tree and its listing.
    EXPECT_TRUE(childrenOf(map.get(), "/GUI/Left/children").isEmpty());

    // Out of every node item: it keeps its map through its own node and builds at the top.
    moving->setParentItem(nullptr);
    // The first move left right in announced, so the null read here proves that the signal was
    // sent again, this time without a parent.
    EXPECT_EQ(announced, nullptr);
    EXPECT_EQ(moving->stateNode()->fullPath(), "/Browser");
    // With no parent item left, the item no longer goes down with root, so the test deletes it.
    delete moving;
}

TEST_F(QmlStateNodeTest, TearingDownATreeCreatesNothing)
{
    auto root = create<QmlStateNodeItem>(R"(
StateNode { nodeId: "GUI"; stateMap: map
    StateNode { nodeId: "Engine"
        StateProperty { name: "Title"; translatorType: 8 }
    }
})");
    ASSERT_TRUE(root);
    // Has to be checked before the teardown: findProperty would create a missing path by itself,
    // so the last check alone would not show that the items had made it.
    ASSERT_TRUE(map->hasProperty(QByteArray("/GUI/Engine/Title")));
    // The inner item has the id "Engine" too. If it rebuilt itself without its parent, it would
    // use this very path and its list of children.
    map->findProperty("/Engine/children")->setState(StateValue::makeChildList({QStringLiteral("Deck1")}));
    root.reset();
    // The children are unparented while their parent dies: they must not rebuild at the top,
    // where "/Engine" belongs to someone else.
    EXPECT_EQ(childrenOf(map.get(), "/Engine/children"), QStringList{QStringLiteral("Deck1")});
    EXPECT_EQ(map->findProperty("/GUI/Engine/Title")->type(), StateTag::String); // properties stay
}

class QmlStatePropertyTest : public QmlFixture
{
};

// An item binds when it has a node, a name and a type. Here the type comes last, so
// setTranslatorType is the call that creates the property and fills in the default value.
TEST_F(QmlStatePropertyTest, BindsOnceItHasATypeAndGivesItsTranslator)
{
    auto root = create<QmlStateNodeItem>(R"(
StateNode { nodeId: "GUI"; stateMap: map
    StateProperty { objectName: "title"; name: "Title" }
})");
    ASSERT_TRUE(root);
    auto* item = child<QmlStatePropertyItem>(root.get(), "title");
    EXPECT_FALSE(item->property()); // type -1 never binds
    EXPECT_FALSE(map->hasProperty(QByteArray("/GUI/Title")));
    EXPECT_EQ(item->translator(), nullptr);
    EXPECT_EQ(item->translatorType(), -1);

    int changes = 0;
    QObject::connect(item, &QmlStatePropertyItem::translatorChanged, [&] { ++changes; });
    item->setTranslatorType(StateTag::String);
    ASSERT_TRUE(item->property());
    // How often the signal comes during binding is left open; what matters is that QML is told at
    // least once to read the translator again.
    EXPECT_GE(changes, 1);
    auto p = map->findProperty("/GUI/Title");
    EXPECT_EQ(item->property(), p);
    EXPECT_EQ(p->type(), StateTag::String); // the factory's default value
    EXPECT_EQ(item->translator(), p->translator().get());
    // The translator belongs to the property. Without this ownership the JavaScript engine could
    // collect an object that the state tree still uses.
    EXPECT_EQ(QQmlEngine::objectOwnership(item->translator()), QQmlEngine::CppOwnership);
    EXPECT_EQ(evaluate(item, QStringLiteral("translator.string = 'Deck'; translator.string")).toString(),
              QStringLiteral("Deck"));
    EXPECT_EQ(StateValue::stringText(p->currentValue()), QStringLiteral("Deck"));

    // Value changes alone do not reach the item; a new type does.
    changes = 0;
    // A value of the same type goes into the existing translator, so the item has nothing new to
    // announce. The child list needs another translator, and that is announced.
    p->setState(StateValue::makeString("other"));
    EXPECT_EQ(changes, 0);
    p->setState(StateValue::makeEmptyChildList());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(item->translatorType(), StateTag::ChildList); // the bound property's type wins

    // Bound once: a new name moves nothing.
    item->setName(QStringLiteral("Other"));
    EXPECT_EQ(item->property(), p);
    EXPECT_FALSE(map->hasProperty(QByteArray("/GUI/Other")));
}

TEST_F(QmlStatePropertyTest, AnExistingValueIsKept)
{
    map->findProperty("/GUI/Title")->setState(StateValue::makeString("stored"));
    auto root = create<QmlStateNodeItem>(R"(
StateNode { nodeId: "GUI"; stateMap: map
    StateProperty { objectName: "title"; name: "Title"; translatorType: 8 }
})");
    ASSERT_TRUE(root);
    auto* item = child<QmlStatePropertyItem>(root.get(), "title");
    // The default value is for properties that have none. The type asked for matches the one
    // stored, so the text survives the binding.
    EXPECT_EQ(qobject_cast<StringTranslator*>(item->translator())->string(), QStringLiteral("stored"));
}

TEST_F(QmlStatePropertyTest, BindingFailuresAreLoggedAndKeepTheObserver)
{
    // Puts a string at the path before the QML asks for another type there, which leads to the
    // first message.
    map->findProperty("/GUI/Busy")->setState(StateValue::makeString("text"));
    // The messages are written while the items are being created, so the capture has to start
    // before the QML is loaded.
    MessageCapture log;
    auto root = create<QmlStateNodeItem>(R"(
StateNode { nodeId: "GUI"; stateMap: map
    StateProperty { objectName: "typed"; name: "Busy"; translatorType: 6 }
    StateProperty { objectName: "nodefault"; name: "Hold"; translatorType: 2 }
})");
    ASSERT_TRUE(root);
    EXPECT_TRUE(
        log.contains(QStringLiteral("The path /GUI/Busy could not be created because it already exists")));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't create state of type 2 for path /GUI/Hold")));

    // Bound anyway to what is there.
    auto* typed = child<QmlStatePropertyItem>(root.get(), "typed");
    EXPECT_EQ(typed->translatorType(), StateTag::String);
    EXPECT_TRUE(qobject_cast<StringTranslator*>(typed->translator()));
    auto* noDefault = child<QmlStatePropertyItem>(root.get(), "nodefault");
    EXPECT_TRUE(noDefault->property());
    // With no default to be had for this type, the property exists but stays without a value, and
    // the item is bound to it all the same.
    EXPECT_EQ(map->findProperty("/GUI/Hold")->type(), State::NoValue);

    // The kept observer still hears a later translator.
    int changes = 0;
    QObject::connect(noDefault, &QmlStatePropertyItem::translatorChanged, [&] { ++changes; });
    map->findProperty("/GUI/Hold")->setState(StateValue::makeString("late"));
    EXPECT_EQ(changes, 1);
}

TEST_F(QmlStatePropertyTest, WaitsForItsNodeItemToHaveANode)
{
    auto root = create<QmlStateNodeItem>(R"(
StateNode { nodeId: "GUI"
    StateProperty { objectName: "title"; name: "Title"; translatorType: 8 }
})");
    ASSERT_TRUE(root);
    auto* item = child<QmlStatePropertyItem>(root.get(), "title");
    EXPECT_FALSE(item->property());
    // The property item has its name and type from the start and lacks just the node above it.
    // Giving the parent its map builds that node and binds the child within the same call.
    root->setStateMap(map.get());
    ASSERT_TRUE(item->property());
    EXPECT_EQ(item->property()->path(), QStringLiteral("/GUI/Title"));
}

class QmlRedirectNodeTest : public QmlFixture
{
};

TEST_F(QmlRedirectNodeTest, KeysOfThePropertyMapSetTheTargets)
{
    map->findProperty("/Library/Collection")->setState(StateValue::makeString("all tracks"));
    auto root = create<QmlRedirectStateNodeItem>(R"(
RedirectStateNode {
    nodeId: "Browser"; stateMap: map
    redirectedPropertyNames: ["CurrentCollection", "currentList", ""]
})");
    ASSERT_TRUE(root);
    QQmlPropertyMap* properties = root->redirectedProperties();
    ASSERT_TRUE(properties);
    QStringList keys = properties->keys();
    // Sorted because the order in which the property map returns its keys is not part of the test.
    // The key for "CurrentCollection" starts with a small letter, while the redirect keeps the
    // name as written.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("currentCollection"), QStringLiteral("currentList")}));

    auto redirect = root->redirectedProperty(QStringLiteral("CurrentCollection"));
    ASSERT_TRUE(redirect);
    // Looking up the path gives the redirect itself, not its target, so both lookups must return
    // the same object. The cast brings the two pointers to one type.
    EXPECT_EQ(map->findProperty("/Browser/CurrentCollection").get(), static_cast<Property*>(redirect.get()));

    // The write has to come from QML: QQmlPropertyMap signals valueChanged for such writes, but
    // not for an insert made from C++.
    evaluate(root.get(), QStringLiteral("redirectedProperties.currentCollection = '/Library/Collection'"));
    EXPECT_EQ(redirect->target(), map->findProperty("/Library/Collection"));
    // A redirect answers with the type of its target, so a String here shows that the new target
    // is really in use.
    EXPECT_EQ(redirect->type(), StateTag::String);
    evaluate(root.get(), QStringLiteral("redirectedProperties.currentCollection = ''"));
    EXPECT_FALSE(redirect->target());

    // A name with a lower-case first letter gets its key, but the key reaches nothing.
    evaluate(root.get(), QStringLiteral("redirectedProperties.currentList = '/Library/Collection'"));
    EXPECT_FALSE(map->redirectProperty(QByteArray("/Browser/currentList"))->target());
}

TEST_F(QmlRedirectNodeTest, RebuildsKeepTheTargetsButStartANewMap)
{
    auto root = create<QmlRedirectStateNodeItem>(R"(
RedirectStateNode { nodeId: "Browser"; stateMap: map; redirectedPropertyNames: ["Current"] })");
    ASSERT_TRUE(root);
    evaluate(root.get(), QStringLiteral("redirectedProperties.current = '/Library/A'"));
    QQmlPropertyMap* before = root->redirectedProperties();
    QQmlPropertyMap* announced = nullptr;
    QObject::connect(root.get(), &QmlRedirectStateNodeItem::redirectedPropertiesMapChanged,
                     [&](QQmlPropertyMap* m) { announced = m; });

    root->setRedirectedPropertyNames({QStringLiteral("Current"), QStringLiteral("Next")});
    EXPECT_NE(root->redirectedProperties(), before);
    EXPECT_EQ(announced, root->redirectedProperties());
    // The new QML map starts without values, although the redirect in the state tree still leads
    // to "/Library/A". Until QML writes the key again, the two do not agree, so the key is no
    // measure of where the redirect points.
    EXPECT_EQ(root->redirectedProperties()->value(QStringLiteral("current")).toString(), QString());
    EXPECT_EQ(map->redirectProperty(QByteArray("/Browser/Current"))->path(), QStringLiteral("/Library/A"));

    // Without a node there are no redirects.
    root->setNodeId(QString());
    // Even without a node there is a property map to read, just one without keys, so callers need
    // no null check for it here.
    EXPECT_TRUE(root->redirectedProperties()->keys().isEmpty());
    EXPECT_FALSE(root->redirectedProperty(QStringLiteral("Current")));
}

} // namespace
