/*
 * Checks that the tree of state nodes and the child lists kept in the map stay in step. A node
 * stores its properties in the map under its full path, and its "children" property lists child
 * nodes with their kind and kept properties with an empty kind. The tests change the tree through
 * the nodes and read the outcome back from the map with entriesOf and text. Nodes made inside a
 * test are declared after their parents, so at the end of the scope children are destroyed first.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/ChannelMessage.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateDump.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTextStream>

using qm25test::MessageCapture;

namespace {

// One row of a child list. The comparison lets the tests check whole lists at once, order
// included.
struct Entry
{
    QString name;
    QString kind;
    bool operator==(const Entry& o) const { return name == o.name && kind == o.kind; }
};

std::vector<Entry> entriesOf(StateMap* map, const QString& childListPath)
{
    std::vector<Entry> entries;
    // A property that is not a child list gives a null reference and so no entries; an empty
    // result does not tell such a property from an empty list.
    vey::refptr<ChildListTranslator> list = toChildListTranslator(map->findProperty(childListPath).get());
    for (int i = 0; list && i < list->childCount(); ++i)
        entries.push_back({list->childAt(i), list->kindAt(i)});
    return entries;
}

QString text(StateMap* map, const char* path)
{
    vey::refptr<StringTranslator> t = translatorCast<StringTranslator>(map->findProperty(path));
    // The marker sets a property that is not a string apart from one whose text is empty.
    return t ? t->string() : QStringLiteral("<none>");
}

class StateNodeTest : public ::testing::Test
{
protected:
    // Declared before the root, which takes it in its initializer; in the reverse order the root
    // would get a reference not yet built.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    StateNode root{nullptr, "", map};
};

} // namespace

TEST_F(StateNodeTest, PathsFollowNamesAndSkipEmptyOnes)
{
    // An empty name adds no step to the path: the unnamed node below /Engine has the path /Engine
    // itself, and "Play" in it becomes /Engine/Play. A property with an empty name stands for its
    // node's own path.
    StateNode engine(&root, "Engine", map);
    StateNode unnamed(&engine, "", map);
    vey::refptr<Property> play = unnamed.createProperty("Play", StateValue::makeString("x"));
    vey::refptr<Property> own = unnamed.createProperty("", StateValue::makeString("y"));

    EXPECT_EQ(unnamed.fullPath(), "/Engine");
    EXPECT_EQ(play->path(), QStringLiteral("/Engine/Play"));
    EXPECT_EQ(own->path(), QStringLiteral("/Engine"));
    EXPECT_EQ(engine.childrenProperty()->path(), QStringLiteral("/Engine/children"));

    // Without a map there is nowhere to store properties, so the calls return null references,
    // which callers have to check.
    StateNode detachedFromMap(&root, "NoMap", vey::refptr<StateMap>());
    EXPECT_FALSE(detachedFromMap.createProperty("Play", StateValue::makeString("x")));
    EXPECT_FALSE(detachedFromMap.childrenProperty());
}

TEST_F(StateNodeTest, ChildListNamesNodesAndKeptPropertiesOnce)
{
    StateNode client(&root, "Client", map);
    StateNode deck(&client, "Deck1", map);
    client.createProperty("Name", StateValue::makeString("first"), StateNode::Keep);
    // Creating a kept property a second time adds neither a list entry nor another kept property.
    client.createProperty("Name", StateValue::makeString("second"), StateNode::Keep);
    // Made without Keep, so it is in the map but not in the child list.
    client.createProperty("Transient", StateValue::makeString("t"));

    EXPECT_EQ(entriesOf(map.get(), "/Client/children"),
              (std::vector<Entry>{{"Deck1", "Node"}, {"Name", ""}}));
    EXPECT_EQ(client.keptProperties().size(), 1u);
    EXPECT_EQ(entriesOf(map.get(), "/children"), (std::vector<Entry>{{"Client", "Node"}}));
}

TEST_F(StateNodeTest, KeptPropertiesKeepTheirValueOthersAreReset)
{
    StateNode client(&root, "Client", map);
    client.createProperty("Kept", StateValue::makeString("default"), StateNode::Keep);
    client.createProperty("Plain", StateValue::makeString("default"));
    translatorCast<StringTranslator>(map->findProperty("/Client/Kept"))->setString("changed");
    translatorCast<StringTranslator>(map->findProperty("/Client/Plain"))->setString("changed");

    // Creating a property again is where the flag matters: with Keep the text "changed" survives,
    // without it the default is stored again.
    client.createProperty("Kept", StateValue::makeString("default"), StateNode::Keep);
    client.createProperty("Plain", StateValue::makeString("default"));
    EXPECT_EQ(text(map.get(), "/Client/Kept"), "changed");
    EXPECT_EQ(text(map.get(), "/Client/Plain"), "default");

    // ForceDefault wins over Keep, so the kept text is overwritten as well.
    client.createProperty("Kept", StateValue::makeString("default"),
                          StateNode::Keep | StateNode::ForceDefault);
    EXPECT_EQ(text(map.get(), "/Client/Kept"), "default");
}

TEST_F(StateNodeTest, AttributeFlagsReachTheProperty)
{
    StateNode gui(&root, "GUI", map);
    vey::refptr<Property> p =
        gui.createProperty("Scheme", StateValue::makeString("dark"), StateNode::AttributeFlagA);
    const State attributes = p->attributes();
    // 9 is neither of the expected results, so a fallback value could not pass for a flag byte
    // that was really stored.
    EXPECT_EQ(attributes.readOr<uint8_t>(8, 9), 1);
    EXPECT_EQ(attributes.readOr<uint8_t>(9, 9), 0);
}

TEST_F(StateNodeTest, DetachTwiceIsHarmlessAndPropertiesStayInTheMap)
{
    // Held by pointer so that the test can destroy the node halfway, after its detach.
    auto client = std::make_unique<StateNode>(&root, "Client", map);
    StateNode deck(client.get(), "Deck1", map);
    client->createProperty("Name", StateValue::makeString("kept"), StateNode::Keep);

    client->detach(false);
    client->detach(true);

    EXPECT_TRUE(client->isDetached());
    EXPECT_EQ(client->parent(), nullptr);
    // The child has to lose its parent pointer here, because it outlives the client, which is
    // destroyed further down.
    EXPECT_EQ(deck.parent(), nullptr);
    EXPECT_EQ(client->childCount(), 0);
    EXPECT_TRUE(client->keptProperties().empty());
    EXPECT_TRUE(entriesOf(map.get(), "/Client/children").empty());
    EXPECT_TRUE(entriesOf(map.get(), "/children").empty());
    // Detaching empties the lists, but the property and its text stay in the map.
    EXPECT_EQ(text(map.get(), "/Client/Name"), "kept");

    client.reset(); // destruction after detach touches nothing twice
    EXPECT_EQ(root.childCount(), 0);
}

TEST_F(StateNodeTest, DestroyedChildLeavesParentsChildList)
{
    StateNode engine(&root, "Engine", map);
    {
        StateNode deck(&engine, "Deck1", map);
        EXPECT_EQ(entriesOf(map.get(), "/Engine/children"), (std::vector<Entry>{{"Deck1", "Node"}}));
    }
    // The destructor at the end of the block took the node out of the parent's children as well as
    // out of the list in the map.
    EXPECT_EQ(engine.childCount(), 0);
    EXPECT_TRUE(entriesOf(map.get(), "/Engine/children").empty());
}

TEST_F(StateNodeTest, RefcountedNodeIsListedOnlyOnceItsOwnerAddsIt)
{
    StateNode engine(&root, "Engine", map);
    // The constructor takes the parent for the path but does not enter the node there. Its owner
    // does that with addChild() once it holds the reference.
    vey::refptr<RefcountedStateNode> deck = vey::makeRefcounted<RefcountedStateNode>(&engine, "Deck1", map);
    EXPECT_EQ(deck->fullPath(), "/Engine/Deck1");
    EXPECT_EQ(engine.childCount(), 0);
    EXPECT_TRUE(entriesOf(map.get(), "/Engine/children").empty());

    engine.addChild(deck.get());
    EXPECT_EQ(engine.child("Deck1"), deck.get());
    EXPECT_EQ(entriesOf(map.get(), "/Engine/children"), (std::vector<Entry>{{"Deck1", "Node"}}));
    // Detached while the engine still exists, so the engine is left with no pointer to it.
    deck->detach(true);
}

TEST_F(StateNodeTest, ChildUpkeepKeepsListAndNodesInStep)
{
    StateNode engine(&root, "Engine", map);
    // Built without a parent, so the constructor lists neither node. The kind "Deck" found below
    // shows that the entry comes from addChildNode and not from setParent.
    StateNode first(nullptr, "Deck1", map);
    StateNode twin(nullptr, "Deck1", map);
    first.setParent(&engine);

    {
        MessageCapture log;
        engine.addChildNode(&first, "Deck", 0);
        // The twin has the name of a listed node. Both calls, with 0 and with 1 as the last
        // argument, add nothing, and one message is logged over the three calls.
        engine.addChildNode(&twin, "Deck", 0);
        engine.addChildNode(&twin, "Deck", 1);
        EXPECT_EQ(log.count("already is a Child of"), 1);
        // The text is matched with the full signature in it, so a change of wording makes the test
        // fail.
        EXPECT_TRUE(log.contains(
            "virtual void StateNode::addChildNode(vey::INode*, std::__cxx11::string, int) Node \"Deck1\" "
            "already is a Child of \"/Engine\""));
    }
    EXPECT_EQ(engine.childCount(), 1);
    EXPECT_EQ(entriesOf(map.get(), "/Engine/children"), (std::vector<Entry>{{"Deck1", "Deck"}}));

    // A name already in the list (a kept property's, say) is not listed twice.
    engine.createProperty("Mixer", StateValue::makeString(""), StateNode::Keep);
    StateNode mixer(nullptr, "Mixer", map);
    engine.addChildNode(&mixer, "Node", 0);
    // The node does count as a child, though the entry keeps the empty kind of the kept property.
    EXPECT_EQ(engine.childCount(), 2);
    EXPECT_EQ(entriesOf(map.get(), "/Engine/children"),
              (std::vector<Entry>{{"Deck1", "Deck"}, {"Mixer", ""}}));

    // A node that was never added still loses its name from the list.
    StateNode stranger(nullptr, "Mixer", map);
    // False says that this node was no child; the entry goes all the same because it is matched by
    // name. The real Mixer node is still a child after that, but no longer listed.
    EXPECT_FALSE(engine.removeChildNode(&stranger));
    EXPECT_EQ(entriesOf(map.get(), "/Engine/children"), (std::vector<Entry>{{"Deck1", "Deck"}}));
    EXPECT_FALSE(engine.removeChildNode(nullptr));

    // Removing a real child returns true, clears its parent pointer and takes its name off the
    // list.
    EXPECT_TRUE(engine.removeChild(&first));
    EXPECT_EQ(first.parent(), nullptr);
    EXPECT_TRUE(entriesOf(map.get(), "/Engine/children").empty());
    // The mixer node is destroyed before the engine, so it is taken out of the engine's children
    // first.
    engine.removeChild(&mixer);
}

TEST_F(StateNodeTest, RestoreStateWithoutPendingFileDoesNothing)
{
    StateNode client(&root, "Client", map);
    // No restorer is installed in the map, so there is nothing to apply and the node does not
    // enter the restoring state.
    EXPECT_FALSE(client.restoreState(1, nullptr));
    EXPECT_FALSE(client.isRestoring());
}

TEST_F(StateNodeTest, ResetToDefaultsClearsKeptStringsOnRequest)
{
    StateNode gui(&root, "GUI", map);
    StateNode view(&gui, "View", map);
    gui.createProperty("Title", StateValue::makeString("set"), StateNode::Keep);
    view.createProperty("Filter", StateValue::makeString("set"), StateNode::Keep);

    gui.resetToDefaults(false);
    EXPECT_EQ(text(map.get(), "/GUI/Title"), "set");
    // With true the kept strings are emptied, not set back to the "set" they were created with,
    // and the call reaches down into child nodes.
    gui.resetToDefaults(true);
    EXPECT_EQ(text(map.get(), "/GUI/Title"), "");
    EXPECT_EQ(text(map.get(), "/GUI/View/Filter"), "");
}

TEST_F(StateNodeTest, ARefreshAnnouncesTheKeptTextsOnly)
{
    StateNode deck(&root, "Deck", map);
    vey::refptr<Property> name = deck.createProperty("Name", StateValue::makeString("A"), StateNode::Keep);
    vey::refptr<Property> flag =
        deck.createProperty("Flag", StateValue::makeTwoStateValue("Off", "On", false), StateNode::Keep);
    vey::refptr<Property> loose = deck.createProperty("Loose", StateValue::makeString("B"), 0);
    // One observer listens to the kept text, the other to the two that must stay silent: flag is
    // kept but no text, loose is a text but not kept.
    auto names = vey::makeRefcounted<statetreetest::RecordingObserver>();
    auto others = vey::makeRefcounted<statetreetest::RecordingObserver>();
    name->addObserver(names.get());
    flag->addObserver(others.get());
    loose->addObserver(others.get());

    // (Registering announces once already.)
    const size_t before = names->events().size(), othersBefore = others->events().size();
    deck.refreshOwnProperties(false);
    EXPECT_EQ(names->events().size(), before);
    // The text is announced again although it has not changed; it is still "A" afterwards.
    deck.refreshOwnProperties(true);
    ASSERT_EQ(names->events().size(), before + 1);
    EXPECT_EQ(names->events().back().kind, 's');
    EXPECT_EQ(others->events().size(), othersBefore);
    EXPECT_EQ(text(map.get(), "/Deck/Name"), "A");
    // The observers are local to the test, so they are taken off the properties before it ends.
    name->removeObserver(names.get());
    flag->removeObserver(others.get());
    loose->removeObserver(others.get());
}

TEST_F(StateNodeTest, DumpWritesDisplayTextsOfTheSubtree)
{
    StateNode scheme(&root, "Scheme", map);
    StateNode deck(&scheme, "Deck", map);
    scheme.createProperty("Background", StateValue::makeString("#ff102030"), StateNode::Keep);
    deck.createProperty("Waveform", StateValue::makeString("#ff0000ff"), StateNode::Keep);

    QString out;
    QTextStream stream(&out);
    // Each line holds the path, a tab and the text. Deck joined the child list before Background
    // was created, and its line comes first.
    EXPECT_TRUE(writeStateDump(stream, map.get(), "/Scheme/"));
    EXPECT_EQ(out, "/Scheme/Deck/Waveform\t#ff0000ff\n/Scheme/Background\t#ff102030\n");

    out.clear();
    // A path that names a single property, here with a closing slash, gives just that property's
    // line.
    EXPECT_TRUE(writeStateDump(stream, map.get(), "/Scheme/Background/"));
    EXPECT_EQ(out, "/Scheme/Background\t#ff102030\n");

    // A children property that is not a child list fails that branch.
    map->findProperty("/Broken/children")->setState(StateValue::makeString("x"));
    EXPECT_FALSE(writeStateDump(stream, map.get(), "/Broken/"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("scheme.txt");
    EXPECT_TRUE(writeStateDumpFile(file, map.get(), "/Scheme/"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(),
              QByteArray("/Scheme/Deck/Waveform\t#ff0000ff\n/Scheme/Background\t#ff102030\n"));
    // The directory "missing" does not exist, so the file cannot be opened and the call reports
    // false.
    EXPECT_FALSE(writeStateDumpFile(dir.filePath("missing/scheme.txt"), map.get(), "/Scheme/"));
}

TEST(ChannelMessage, AppendGrowsBehindTheHeader)
{
    QByteArray message("HDR!");
    // position is the place in the buffer where the next piece goes, length counts the payload
    // without the header. Pieces of 3 and 2 bytes move position from 4 to 9 and length from 0 to
    // 5.
    int position = 4;
    int length = 0;
    appendToChannelMessage(message, position, length, "abc", 3);
    appendToChannelMessage(message, position, length, "de", 2);
    EXPECT_EQ(message, QByteArray("HDR!abcde"));
    EXPECT_EQ(position, 9);
    EXPECT_EQ(length, 5);

    QByteArray empty;
    // The position lies behind the end of the empty buffer, so the buffer grows to 5 bytes and the
    // piece lands at index 4. What the first four bytes hold is not checked.
    int p = 4, l = 0;
    appendToChannelMessage(empty, p, l, "x", 1);
    EXPECT_EQ(empty.size(), 5);
    EXPECT_EQ(empty.at(4), 'x');
}
