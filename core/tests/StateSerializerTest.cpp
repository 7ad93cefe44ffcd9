/*
 * Writes state trees to JSON files and reads them back, checking the file layout, the values that
 * return, and what happens to files that are refused. Stored values come back by three routes: a
 * reader installed with loadStateFile before the nodes exist, which hands values out as kept
 * properties are created; restoreState on a node that already exists; and restoreSubtree, which
 * works on parsed JSON. For the first two the order is load, then build or restore the tree, then
 * endRestore. Tests on disk work in a temporary folder, and the maps are made fresh, so a value
 * can cross from one map to another only through a file or its JSON.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateNode.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using qm25test::MessageCapture;

namespace {

// Serves both as the version written into files and as the reader's own version in most tests.
// Files written here are therefore accepted on reading, and 1.0.1 is already too new.
const QString kVersion = QStringLiteral("1.0.0");

QString text(StateMap* map, const char* path)
{
    vey::refptr<StringTranslator> t = translatorCast<StringTranslator>(map->findProperty(path));
    return t ? t->string() : QStringLiteral("<none>");
}

// Unlike text(), this dereferences the translator unchecked: the property must already hold a
// string, so create it with a string value first.
void setText(StateMap* map, const char* path, const char* value)
{
    translatorCast<StringTranslator>(map->findProperty(path))->setString(QString::fromUtf8(value));
}

// Takes the path of the child list property, such as "/Client/children", not the path of the node.
// Names come in list order, which tells creation order apart from mere presence.
QStringList childNames(StateMap* map, const char* path)
{
    vey::refptr<ChildListTranslator> list = toChildListTranslator(map->findProperty(path).get());
    return list ? list->children() : QStringList{"<none>"};
}

QJsonObject readBack(const QString& file)
{
    return readJsonObjectFile(file);
}

// QM25_TEST_DATA_DIR has to be a string literal, because it is joined with "/" at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(QM25_TEST_DATA_DIR "/") + QLatin1String(name);
}

// The tree an owner builds: a client node with a deck and a few kept properties.
struct ClientTree
{
    // The initializer list leaves out deck, which has its own initializer below. All three nodes
    // exist before the body runs, so Deck1 joins the client's child list ahead of Name.
    explicit ClientTree(const vey::refptr<StateMap>& map)
        : root(nullptr, "", map), client(&root, "Client", map)
    {
        client.createProperty("Name", StateValue::makeString("default name"), StateNode::Keep);
        deck.createProperty("Track", StateValue::makeString("default track"), StateNode::Keep);
    }
    // Declaration order matters: each node takes the address of the one above it as parent, and
    // destruction runs in reverse, so children go before their parents.
    StateNode root;
    StateNode client;
    StateNode deck{&client, "Deck1", client.stateMap()};
};

class StateSerializerTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
};

// Changes only values whose path ends in "Name" and passes the rest through, so one written file
// shows both a transformed and an untouched string.
struct Upper : StateTransformer
{
    State transform(const QString& path, const State& value) override
    {
        return path.endsWith("Name") ? StateValue::makeString(StateValue::stringText(value).toUpper())
                                     : value;
    }
};

} // namespace

TEST_F(StateSerializerTest, WritesInfoDataAndNodeLayout)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    ClientTree tree(map);
    // Created after the tree, so it comes third in the child order, behind Deck1 and Name.
    StateNode empty(&tree.client, "Empty", map);
    // A State without a value gives the property no translator. It is still listed in the child
    // order but gets no entry among the stored children.
    tree.client.createProperty("Untyped", State(), StateNode::Keep);
    setText(map.get(), "/Client/Name", "Booth");

    Upper upper;
    StateSerializer serializer(map, &upper);
    // The root path "/Client/" is stored under its last component: the node is found at
    // data.Client.
    ASSERT_TRUE(serializer.writeToFile(file("TesselClientState.json"), {"/Client/"}, kVersion));

    const QJsonObject document = readBack(file("TesselClientState.json"));
    EXPECT_EQ(document["info"].toObject()["version"].toString(), kVersion);
    const QJsonObject client = document["data"].toObject()["Client"].toObject();
    EXPECT_FALSE(client.contains("type")); // a root path is written without a type text
    // Arrays keep their order, so this line checks the order of creation. QJsonObject sorts its
    // keys, so the check on keys() below can only tell which children were written.
    EXPECT_EQ(client["childorder"].toArray(), QJsonArray({"Deck1", "Name", "Empty", "Untyped"}));

    const QJsonObject children = client["children"].toObject();
    EXPECT_EQ(children.keys(), QStringList({"Deck1", "Empty", "Name"})); // no translator, not written
    // Type 8 is the string tag. "Booth" was set in the map and "BOOTH" is in the file, so the
    // transformer ran on the way out.
    EXPECT_EQ(children["Name"].toObject(), QJsonObject({{"type", 8}, {"string", "BOOTH"}}));

    const QJsonObject deck = children["Deck1"].toObject();
    // A nested node carries the type text "Node", which is what sets it apart from a property,
    // whose type is a number.
    EXPECT_EQ(deck["type"].toString(), "Node");
    EXPECT_EQ(deck["childorder"].toArray(), QJsonArray({"Track"}));
    EXPECT_EQ(deck["children"].toObject()["Track"].toObject()["string"].toString(), "default track");

    const QJsonObject emptyNode = children["Empty"].toObject();
    EXPECT_EQ(emptyNode["childorder"].toArray(), QJsonArray());
    // A node without children leaves the "children" key out instead of writing an empty object.
    EXPECT_FALSE(emptyNode.contains("children"));

    // The root path "/" has an empty last component and is stored under "/".
    ASSERT_TRUE(serializer.writeToFile(file("root.json"), {"/"}, kVersion));
    const QJsonObject data = readBack(file("root.json"))["data"].toObject();
    EXPECT_EQ(data.keys(), QStringList({"/"}));
    EXPECT_EQ(findStateJsonObject(data, "/")["childorder"].toArray(), QJsonArray({"Client"}));
}

TEST_F(StateSerializerTest, FailedWritesLeaveThePreviousFile)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    ClientTree tree(map);
    StateSerializer serializer(map);
    const QString target = file("state.json");
    ASSERT_TRUE(serializer.writeToFile(target, {"/Client/"}, kVersion));
    // Snapshot of the good file, compared after the failing writes below.
    const QJsonObject before = readBack(target);

    // Puts a string where a child list belongs, so writing the "/Broken/" root has to fail.
    map->findProperty("/Broken/children")->setState(StateValue::makeString("not a list"));
    // Without this change an overwritten file would equal the old one and the comparison below
    // would prove nothing.
    setText(map.get(), "/Client/Name", "changed");
    // An empty list of root paths is a failure, unlike a root path that names nothing, which is
    // accepted further down.
    EXPECT_FALSE(serializer.writeToFile(target, {}, kVersion));
    // One bad root fails the whole write, although "/Client/" comes first and is sound: a partial
    // file must not replace the old one.
    EXPECT_FALSE(serializer.writeToFile(target, {"/Client/", "/Broken/"}, kVersion));
    // The target's folder has to exist already; writeToFile does not create it.
    EXPECT_FALSE(serializer.writeToFile(file("missing-folder/state.json"), {"/Client/"}, kVersion));
    EXPECT_EQ(readBack(target), before);
    EXPECT_FALSE(QFile::exists(file("missing-folder/state.json")));

    // A root path that names nothing adds nothing and still counts as written.
    EXPECT_TRUE(serializer.writeToFile(target, {"/Nowhere/"}, kVersion));
    EXPECT_TRUE(readBack(target)["data"].toObject().isEmpty());
}

TEST(StateDeSerializerVersion, OnlyHigherFileVersionsAreRefused)
{
    struct Case
    {
        const char* fileVersion;
        bool accepted;
    } const cases[] = {
        {"1.0.0", true},  {"1.0", true}, {"0.9", true},      {"0.9.9.9", true},
        {"1.0.1", false}, {"2", false},  {"1.0.0.1", false},
    };
    vey::refptr<StateMap> map = statetreetest::makeMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileVersion);
        // A new capture for each case keeps the message of a refused version from counting for the
        // next one.
        MessageCapture log;
        StateDeSerializer deserializer(map, kVersion);
        const QJsonObject file{{"info", QJsonObject{{"version", c.fileVersion}}},
                               {"data", QJsonObject{{"Client", QJsonObject()}}}};
        EXPECT_EQ(deserializer.load(file), c.accepted);
        // Ties the message to the result in both directions: logged on refusal, absent on
        // acceptance.
        EXPECT_EQ(log.contains("StateSerializer denied the File due to version mismatch"), !c.accepted);
        if (!c.accepted) {
            EXPECT_TRUE(log.contains(QStringLiteral("File Version: ") + c.fileVersion));
            EXPECT_TRUE(log.contains(QStringLiteral("Application Version: 1.0.0")));
        }
    }

    // Without "info" only a reader with no version of its own takes the file.
    EXPECT_FALSE(StateDeSerializer(map, kVersion).load(QJsonObject{{"data", QJsonObject()}}));
    EXPECT_TRUE(StateDeSerializer(map, QString()).load(QJsonObject{{"data", QJsonObject()}}));
}

// First route: the reader is installed before the tree is built, and the properties fetch their
// stored values while they are being created.
TEST_F(StateSerializerTest, PendingFileGivesRecreatedKeptPropertiesTheirStoredValues)
{
    {
        vey::refptr<StateMap> map = statetreetest::makeMap();
        ClientTree tree(map);
        // Kept here so that it gets into the file. The reading side creates it without Keep, which
        // shows that a stored value alone is not enough to be restored.
        tree.client.createProperty("Transient", StateValue::makeString("default"), StateNode::Keep);
        setText(map.get(), "/Client/Name", "Booth");
        setText(map.get(), "/Client/Deck1/Track", "Intro");
        setText(map.get(), "/Client/Transient", "stored");
        ASSERT_TRUE(StateSerializer(map).writeToFile(file("TesselClientState.json"), {"/Client/"}, kVersion));
    }

    // Here the file stays at 1.0.0 and the reader's version varies. A reader at 1.1 takes the
    // older file; a reader at 0.9 refuses it and the defaults stand.
    struct Case
    {
        const char* applicationVersion;
        bool restored;
    } const cases[] = {{"1.0.0", true}, {"1.1", true}, {"0.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applicationVersion);
        vey::refptr<StateMap> map = statetreetest::makeMap();
        // Has to come before the ClientTree: once a property has been created with its default,
        // the pending reader has missed the moment to supply the value.
        StateDeSerializer* pending = map->loadStateFile("/Client/", file("TesselClientState.json"),
                                                        QString::fromLatin1(c.applicationVersion));
        // A reader is handed back even for version 0.9, whose file is refused, so a non-null
        // result does not mean that the file was accepted.
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(map->deserializer(), pending);
        ClientTree tree(map);
        // Not kept: always its default.
        tree.client.createProperty("Transient", StateValue::makeString("default"));
        // Ends the restore phase only after the last property has been created, since creation is
        // what draws on the reader.
        map->endRestore();

        EXPECT_EQ(text(map.get(), "/Client/Name"), c.restored ? "Booth" : "default name");
        EXPECT_EQ(text(map.get(), "/Client/Deck1/Track"), c.restored ? "Intro" : "default track");
        EXPECT_EQ(text(map.get(), "/Client/Transient"), "default");
    }
}

TEST_F(StateSerializerTest, BadFilesKeepDefaults)
{
    struct Case
    {
        // File to load, followed by the values the two kept properties should hold afterwards.
        const char* file;
        const char* name;
        const char* location;
    } const cases[] = {
        {"truncated-state.json", "default name", "default location"},
        {"array-top-state.json", "default name", "default location"},
        {"no-such-state.json", "default name", "default location"},
        // A stored tag that differs from the property's keeps the default; the rest applies.
        {"wrong-type-state.json", "default name", "/media/stored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The wrong-type file is well-formed JSON with one unsuitable tag, so it is the one case
        // that does not read as an empty object.
        if (QLatin1String(c.file) != QLatin1String("wrong-type-state.json")) {
            EXPECT_TRUE(readJsonObjectFile(fixture(c.file)).isEmpty());
        }
        // A refused file is moved aside, so the reader gets a copy of the fixture.
        const QString copy = file(c.file);
        // QFile::copy refuses to overwrite an existing file, so the destination has to be clear.
        QFile::remove(copy);
        // no-such-state.json has no fixture on purpose. Nothing is copied and the reader meets a
        // missing file.
        if (QFile::exists(fixture(c.file))) {
            ASSERT_TRUE(QFile::copy(fixture(c.file), copy));
        }
        vey::refptr<StateMap> map = statetreetest::makeMap();
        map->loadStateFile("/Client/", copy, kVersion);
        StateNode root(nullptr, "", map);
        StateNode client(&root, "Client", map);
        client.createProperty("Name", StateValue::makeString("default name"), StateNode::Keep);
        client.createProperty("Location", StateValue::makeString("default location"), StateNode::Keep);
        map->endRestore();
        EXPECT_EQ(text(map.get(), "/Client/Name"), c.name);
        EXPECT_EQ(text(map.get(), "/Client/Location"), c.location);
    }
}

// What a DJ's settings file can turn into: each is refused with a warning naming the file and
// the reason, moved to "<name>.bad" (replacing an earlier one) and the defaults apply.
TEST_F(StateSerializerTest, UnreadableFilesAreKeptAsideAndLogged)
{
    // The baseline: the damaged variants below are derived from it, and the last block loads it
    // unchanged to show that the same text is accepted when whole.
    const QByteArray good = R"({"info":{"version":"1.0.0"},"data":{"Client":{"childorder":["Name"],)"
                            R"("children":{"Name":{"type":8,"string":"stored"}}}}})";
    QByteArray random(4096, '\0');
    // Yields bytes from 1 to 250, never 0: i = 0 gives 14, and i = 1 gives 1 + 7932 % 250 = 183. A
    // zero byte would be reported with the NUL reason instead of "not JSON".
    for (int i = 0; i < random.size(); ++i)
        random[i] = char(1 + (i * 7919 + 13) % 250);
    QByteArray withNul = good;
    // Counting from 0, byte 20 is the "1" that opens the version text, so the NUL sits inside a
    // string. The expected reason quotes the same zero-based position.
    withNul[20] = '\0';
    // Balanced brackets, so only the depth is at fault: Qt's JSON parser stops at a nesting limit
    // far below 100000.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    struct Case
    {
        const char* name;
        QByteArray content;
        const char* reason;
    } const cases[] = {
        {"random bytes", random, "not JSON"},
        {"empty", QByteArray(), "not JSON"},
        {"cut in half", good.left(good.size() / 2), "not JSON"},
        {"NUL inside a text", withNul, "a NUL byte at byte 20"},
        {"array", "[1,2]", "top level is not an object"},
        {"empty object", "{}", "no \"data\" object"},
        {"data a number", R"({"data":5})", "no \"data\" object"},
        {"no info", R"({"data":{}})", "no \"info\" object"},
        {"deep nesting", "{\"data\":" + deep + "}", "not JSON"},
    };
    const QString target = file("TesselClientState.json");
    {
        // Occupies the ".bad" name before the first case, so moving the refused file aside has to
        // replace something. Later cases replace the file the case before them left.
        QFile earlier(target + ".bad");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier bad file");
    }
    // ASSERT_TRUE needs a function returning void and leaves only the lambda, not the test. The
    // QFile closes at the end of the lambda, so the content is flushed before anything reads it.
    auto write = [&](const QByteArray& content) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // Runs one full load with a fresh map and returns the resulting name: "stored" if the file was
    // used, "default name" if it was refused or missing.
    auto restoredName = [&]() {
        vey::refptr<StateMap> map = statetreetest::makeMap();
        map->loadStateFile("/Client/", target, kVersion);
        ClientTree tree(map);
        map->endRestore();
        return text(map.get(), "/Client/Name");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.content);
        MessageCapture log;
        EXPECT_EQ(restoredName(), "default name");
        EXPECT_TRUE(log.contains(QStringLiteral("State file \"%1\" refused: ").arg(target))) << c.reason;
        EXPECT_TRUE(log.contains(QLatin1String(c.reason)));
        EXPECT_TRUE(log.contains(QStringLiteral("kept as \"%1.bad\"").arg(target)));
        EXPECT_FALSE(QFile::exists(target)) << "nothing left to be taken for a state file";
        QFile kept(target + ".bad");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file set aside must match byte for byte, so nothing in it is lost by the refusal.
        EXPECT_EQ(kept.readAll(), c.content);
    }

    // Too big to read: refused before it is read whole (sparse, so the test writes little).
    {
        QFile big(target);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_TRUE(big.resize(MaxStateFileSize + 1));
    }
    {
        MessageCapture log;
        EXPECT_EQ(restoredName(), "default name");
        EXPECT_TRUE(log.contains(QStringLiteral("larger than %1 bytes").arg(MaxStateFileSize)));
        // Compares the size only, which avoids loading the large file into memory.
        EXPECT_EQ(QFileInfo(target + ".bad").size(), MaxStateFileSize + 1);
    }
    // A file of exactly the bound is still read; a good file and a missing one log nothing.
    {
        write(good);
        MessageCapture log;
        EXPECT_EQ(restoredName(), "stored");
        // The removal has to succeed, which also shows that loading a good file leaves it in
        // place, not moved as the refused ones are.
        ASSERT_TRUE(QFile::remove(target));
        EXPECT_EQ(restoredName(), "default name");
        // The capture spans both loads, so neither the good file nor the missing one may log
        // anything.
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST_F(StateSerializerTest, NewerFilesAreKeptUnderTheirVersion)
{
    const QString target = file("DeviceConfiguration.json");
    struct Case
    {
        const char* fileVersion;
        // Suffix added to the target's name. Slashes in the version become underscores and dots
        // stay: "2.0/../../x" gives ".2.0_.._.._x", a single file name with no folder part.
        const char* keptAs;
    } const cases[] = {
        {"1.0.1", ".1.0.1"},
        // The version text comes from the file; it never leaves the folder.
        {"2.0/../../x", ".2.0_.._.._x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileVersion);
        const QByteArray content =
            QJsonDocument(
                QJsonObject{{"info", QJsonObject{{"version", c.fileVersion}}}, {"data", QJsonObject()}})
                .toJson();
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        MessageCapture log;
        vey::refptr<StateMap> map = statetreetest::makeMap();
        // No node is created here: loading and ending the restore are enough for the file to be
        // refused and moved.
        map->loadStateFile("/Client/", target, kVersion);
        map->endRestore();
        EXPECT_TRUE(log.contains("StateSerializer denied the File due to version mismatch"));
        EXPECT_TRUE(log.contains(QStringLiteral("State file \"%1\" is of the newer version %2")
                                     .arg(target, QLatin1String(c.fileVersion))));
        EXPECT_FALSE(QFile::exists(target));
        QFile kept(target + QLatin1String(c.keptAs));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The newer file keeps its exact bytes under the new name, so an application of that
        // version could still read it.
        EXPECT_EQ(kept.readAll(), content);
    }
}

TEST_F(StateSerializerTest, FailedSavesAreLoggedWithTheReason)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    ClientTree tree(map);
    StateSerializer serializer(map);
    const QString folderInTheWay = file("state.json");
    // Makes a folder called state.json with another folder inside, so the target name is taken by
    // something that a file cannot simply replace.
    ASSERT_TRUE(QDir(dir.path()).mkpath("state.json/inside"));
    const QString noFolder = file("missing-folder/state.json");
    for (const QString& target : {folderInTheWay, noFolder}) {
        SCOPED_TRACE(target.toStdString());
        MessageCapture log;
        EXPECT_FALSE(serializer.writeToFile(target, {"/Client/"}, kVersion));
        const std::vector<std::string> messages = log.messages();
        // Exactly one message for each failed save, so a single cause is not reported twice.
        ASSERT_EQ(messages.size(), 1u);
        const QString message = QString::fromStdString(messages[0]);
        EXPECT_TRUE(message.startsWith(QStringLiteral("State file \"%1\" not saved: ").arg(target)));
        // The wording of the reason depends on the platform, so the test only checks that some
        // text follows the prefix.
        EXPECT_GT(message.size(), QStringLiteral("State file \"%1\" not saved: ").arg(target).size())
            << "the system's reason follows";
    }
    // The failed save must not have cleared the folder in its way.
    EXPECT_TRUE(QDir(file("state.json/inside")).exists());
}

// Second route: the tree already exists, so restoreState pushes the stored values into it and
// drops the children that the file does not list.
TEST_F(StateSerializerTest, RestoreNodeAppliesStoredChildrenAndRemovesUnlistedOnes)
{
    {
        vey::refptr<StateMap> map = statetreetest::makeMap();
        ClientTree tree(map);
        setText(map.get(), "/Client/Name", "Booth");
        setText(map.get(), "/Client/Deck1/Track", "Intro");
        ASSERT_TRUE(StateSerializer(map).writeToFile(file("state.json"), {"/Client/"}, kVersion));
    }

    vey::refptr<StateMap> map = statetreetest::makeMap();
    ClientTree tree(map);
    // Deck2 and, below, Obsolete are missing from the file, one as a node and one as a property,
    // so both kinds of removal are covered.
    StateNode stale(&tree.client, "Deck2", map);
    tree.client.createProperty("Obsolete", StateValue::makeString("old"), StateNode::Keep);
    ASSERT_EQ(childNames(map.get(), "/Client/children"), QStringList({"Deck1", "Name", "Deck2", "Obsolete"}));

    // Collects the reports so that their number, text and step can be checked after the restore.
    struct Progress : StateRestoreProgress
    {
        void report(const QString& text, float step) override { reports.append({text, step}); }
        QList<QPair<QString, float>> reports;
    } progress;

    // Loaded after the tree was built, so creation can no longer pick the values up; restoreState
    // has to apply them while the reader is installed.
    map->loadStateFile("/Client/", file("state.json"), kVersion);
    EXPECT_TRUE(tree.client.restoreState(1, &progress));
    map->endRestore();

    EXPECT_EQ(text(map.get(), "/Client/Name"), "Booth");
    EXPECT_EQ(text(map.get(), "/Client/Deck1/Track"), "Intro");
    EXPECT_EQ(childNames(map.get(), "/Client/children"), QStringList({"Deck1", "Name"}));
    EXPECT_EQ(tree.client.child("Deck2"), nullptr);
    // The node is detached, not destroyed: `stale` still lives on the stack, and both sides of the
    // link, the child list and the parent pointer, have to be cleared.
    EXPECT_EQ(stale.parent(), nullptr);
    // The client must also forget Obsolete as a kept property; Name alone remains.
    ASSERT_EQ(tree.client.keptProperties().size(), 1u);
    EXPECT_EQ(tree.client.keptProperties()[0]->path(), "/Client/Name");
    // The removed property itself stays in the map.
    EXPECT_EQ(text(map.get(), "/Client/Obsolete"), "old");

    // The nested node Deck1 is reported once. The property Name is restored as well but adds no
    // report.
    ASSERT_EQ(progress.reports.size(), 1);
    EXPECT_EQ(progress.reports[0].first, "Reading Deck1...");
    EXPECT_FLOAT_EQ(progress.reports[0].second, 0.5f);
    EXPECT_FLOAT_EQ(progress.total, 2.0f);

    // A node the file does not hold is left alone.
    StateNode fresh(&tree.root, "Fresh", map);
    // The earlier endRestore closed the first load, so the file is loaded again before another
    // restoreState.
    map->loadStateFile("/Client/", file("state.json"), kVersion);
    EXPECT_FALSE(fresh.restoreState(1, nullptr));
    map->endRestore();
}

TEST_F(StateSerializerTest, SubtreeRestoreCopiesAStoredNodeElsewhere)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    StateNode root(nullptr, "", map);
    StateNode pads(&root, "Pads", map);
    StateNode pad1(&pads, "Pad1", map);
    StateNode pad2(&pads, "Pad2", map);
    pad1.createProperty("Sample", StateValue::makeString("kick"), StateNode::Keep);
    pad2.createProperty("Sample", StateValue::makeString("empty"), StateNode::Keep);
    // Written with "/Pads/Pad1/" as root, the node lies in the file under its last component. That
    // is why the source path below is "/Pad1" and not "/Pads/Pad1".
    ASSERT_TRUE(StateSerializer(map).writeToFile(file("pad.json"), {"/Pads/Pad1/"}, kVersion));
    const QJsonObject stored = readJsonObjectFile(file("pad.json"));

    StateDeSerializer deserializer(map, kVersion);
    // This reader is never installed in the map: a subtree restore needs only the parsed JSON, a
    // source path in it and a target path in the map.
    EXPECT_TRUE(deserializer.restoreSubtree(stored, "/Pad1", "/Pads/Pad2/"));
    EXPECT_EQ(text(map.get(), "/Pads/Pad2/Sample"), "kick");
    EXPECT_EQ(childNames(map.get(), "/Pads/Pad2/children"), QStringList({"Sample"}));

    // A pending reader used for a subtree restore releases itself.
    auto* pending = new StateDeSerializer(map, kVersion);
    map->installDeserializer(pending);
    // Moves the value away from "kick", so the second copy has a visible effect.
    setText(map.get(), "/Pads/Pad2/Sample", "snare");
    EXPECT_TRUE(pending->restoreSubtree(stored, "/Pad1", "/Pads/Pad2/"));
    EXPECT_FALSE(map->hasDeserializer());
    EXPECT_EQ(text(map.get(), "/Pads/Pad2/Sample"), "kick");
}

TEST_F(StateSerializerTest, PropertyWhereNodeExpectedIsRefusedWithWarning)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    StateNode root(nullptr, "", map);
    StateNode pads(&root, "Pads", map);
    StateNode pad1(&pads, "Pad1", map);
    pad1.createProperty("Sample", StateValue::makeString("kick"), StateNode::Keep);
    ASSERT_TRUE(StateSerializer(map).writeToFile(file("pad.json"), {"/Pads/Pad1/"}, kVersion));

    MessageCapture log;
    StateDeSerializer deserializer(map, kVersion);
    // "/Pad1/Sample" exists in the file but is a string property, so the refusal comes from its
    // kind and not from a missing path.
    EXPECT_FALSE(
        deserializer.restoreSubtree(readJsonObjectFile(file("pad.json")), "/Pad1/Sample", "/Pads/Pad2/"));
    // The same mistake with the JSON passed in directly. Together the two calls account for the
    // two warnings counted below.
    EXPECT_FALSE(deserializer.restoreNodeJson(QJsonObject{{"type", 8}, {"string", "x"}}, "/Pads/Pad3/"));
    EXPECT_EQ(log.count("Should never happen"), 2);
    // A refused restore must not leave a child list behind at its target.
    EXPECT_FALSE(map->hasProperty(QByteArray("/Pads/Pad2/children")));
}

TEST(StateDeSerializerApply, InProcessTagsAreRefusedEvenWhenForced)
{
    // Numbers that are no 32-bit tag are a wrong type too.
    struct Case
    {
        // Result of the forced apply. It can be true without the property becoming typed: 22 is
        // accepted, yet the property's type stays -1.
        double storedType;
        bool applied;
    } const cases[] = {{8, true},     {24, false},    {20, false}, {22, true},
                       {1e10, false}, {-1e10, false}, {8.5, false}};
    vey::refptr<StateMap> map = statetreetest::makeMap();
    StateDeSerializer deserializer(map, QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedType);
        // The number becomes part of the path, as in "/Debug/Value8", so the cases use separate
        // properties and cannot affect each other.
        const QString path = QStringLiteral("/Debug/Value%1").arg(c.storedType);
        EXPECT_EQ(deserializer.applyPropertyJson(QJsonObject{{"type", c.storedType}, {"string", "forced"}},
                                                 path, true),
                  c.applied);
        // Only tags with a translator and a default value end up typed.
        EXPECT_EQ(map->findProperty(path)->type(), c.storedType == 8 ? 8 : -1);
    }
    EXPECT_EQ(text(map.get(), "/Debug/Value8"), "forced");
}

// Loads before the properties are created and also calls restoreState before endRestore, so an
// unusable type number is met on both routes.
TEST(StateDeSerializerFiles, TypeNumbersOutsideTheTagRangeKeepDefaults)
{
    for (const char* name : {"pending-type-1e10.json", "childorder-type-1e10.json"}) {
        SCOPED_TRACE(name);
        vey::refptr<StateMap> map = statetreetest::makeMap();
        map->loadStateFile("/Fuzz/", fixture("fuzz/statefile/") + QLatin1String(name), "1");
        StateNode root(nullptr, "", map);
        StateNode fuzz(&root, "Fuzz", map);
        fuzz.createProperty("Ping", StateValue::makeString("default"), StateNode::Keep);
        fuzz.createProperty("X", StateValue::makeString("default"), StateNode::Keep);
        // The result is ignored on purpose; what counts is that the defaults survive.
        fuzz.restoreState(1, nullptr);
        map->endRestore();
        EXPECT_EQ(text(map.get(), "/Fuzz/Ping"), "default");
        EXPECT_EQ(text(map.get(), "/Fuzz/X"), "default");
    }
}

namespace {

// Names a node accepts for its kept properties: separators of every kind, a "/" anywhere.
const char* const kAcceptedNames[] = {
    "Plain",
    "RampDownTime/DeckLeft",
    "RampDownTime/DeckRight",
    "Deep/er/Name",
    "Trailing/",
    "/Leading",
    "Double//Slash",
    "Dots.In.Name",
    "Colon:Name",
    "Back\\Slash",
    "Space In Name",
    "Pipe|Name",
    "Semi;Comma,Name",
    "Ünïcödé/Ñame",
    "Deck1/Track",
};

// A different text for each index, so values swapped between similar names, such as the two
// RampDownTime entries, would be noticed.
QString storedText(int i)
{
    return QStringLiteral("stored %1").arg(i);
}

} // namespace

// Writes the names once, then reads the file by all three routes. The names run through three
// loops in the same order, so the counter `i` pairs a name with its text: "Plain" gets "stored 0"
// and "Deck1/Track", the fifteenth, gets "stored 14".
TEST_F(StateSerializerTest, EveryAcceptedPropertyNameSurvivesAWriteAndARead)
{
    {
        vey::refptr<StateMap> map = statetreetest::makeMap();
        ClientTree tree(map);
        int i = 0;
        for (const char* name : kAcceptedNames) {
            tree.client.createProperty(name, StateValue::makeString("default"), StateNode::Keep);
            // The path is plain concatenation: "/Leading" becomes "/Client//Leading", and the
            // doubled slash has to survive. The temporary std::string lives until the call ends,
            // so c_str() stays valid for it.
            setText(map.get(), ("/Client/" + std::string(name)).c_str(),
                    storedText(i++).toUtf8().constData());
        }
        ASSERT_TRUE(StateSerializer(map).writeToFile(file("state.json"), {"/Client/"}, kVersion));
    }
    const QJsonObject stored = readJsonObjectFile(file("state.json"));
    const QJsonObject client = stored["data"].toObject()["Client"].toObject();
    // Each child lies under the name its child order gives.
    for (const QJsonValue& name : client["childorder"].toArray())
        EXPECT_TRUE(client["children"].toObject().contains(name.toString())) << name.toString().toStdString();

    // Pending loads before the tree is built, RestoreNode loads after it, and Subtree applies the
    // parsed JSON without a reader in the map.
    enum Reader
    {
        Pending,
        RestoreNode,
        Subtree
    };
    for (Reader reader : {Pending, RestoreNode, Subtree}) {
        SCOPED_TRACE(reader);
        vey::refptr<StateMap> map = statetreetest::makeMap();
        if (reader == Pending)
            map->loadStateFile("/Client/", file("state.json"), kVersion);
        ClientTree tree(map);
        for (const char* name : kAcceptedNames)
            tree.client.createProperty(name, StateValue::makeString("default"), StateNode::Keep);
        if (reader == RestoreNode) {
            map->loadStateFile("/Client/", file("state.json"), kVersion);
            EXPECT_TRUE(tree.client.restoreState(1, nullptr));
        }
        // Also reached for Subtree, where nothing was loaded, so ending a restore that never began
        // has to be harmless.
        map->endRestore();
        if (reader == Subtree) {
            StateDeSerializer deserializer(map, kVersion);
            EXPECT_TRUE(deserializer.restoreSubtree(stored, "/Client", "/Client/"));
        }
        int i = 0;
        for (const char* name : kAcceptedNames)
            EXPECT_EQ(text(map.get(), ("/Client/" + std::string(name)).c_str()), storedText(i++)) << name;
    }
}

// Earlier builds stored a child whose name holds a "/" under the name's last part, while the
// child order named it in full: such files still give their values back.
TEST_F(StateSerializerTest, FilesStoringSlashNamesUnderTheirLastPartStillLoad)
{
    // Name clash by design: "Other/Name" and "Name" share the last part "Name", but there is one
    // entry under it. That entry belongs to the child actually called "Name".
    const QByteArray written = R"({"info":{"version":"1.0.0"},"data":{"Client":{
        "childorder":["RampDownTime/DeckLeft","RampDownTime/DeckRight","Other/Name","Name"],
        "children":{"DeckLeft":{"type":8,"string":"left"},"DeckRight":{"type":8,"string":"right"},
                    "Name":{"type":8,"string":"the name's own"}}}}})";
    {
        QFile f(file("old.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(written);
    }
    // Runs the pending route first, then the restoreState route on a fresh map.
    for (bool restoreNode : {false, true}) {
        SCOPED_TRACE(restoreNode);
        vey::refptr<StateMap> map = statetreetest::makeMap();
        if (!restoreNode)
            map->loadStateFile("/Client/", file("old.json"), kVersion);
        ClientTree tree(map);
        // "Name" is not in this list because ClientTree already creates it.
        for (const char* name : {"RampDownTime/DeckLeft", "RampDownTime/DeckRight", "Other/Name"})
            tree.client.createProperty(name, StateValue::makeString("default"), StateNode::Keep);
        if (restoreNode) {
            map->loadStateFile("/Client/", file("old.json"), kVersion);
            EXPECT_TRUE(tree.client.restoreState(1, nullptr));
        }
        map->endRestore();
        EXPECT_EQ(text(map.get(), "/Client/RampDownTime/DeckLeft"), "left");
        EXPECT_EQ(text(map.get(), "/Client/RampDownTime/DeckRight"), "right");
        // Its last part is a child of its own: that value is not this one's.
        EXPECT_EQ(text(map.get(), "/Client/Other/Name"), "default");
        EXPECT_EQ(text(map.get(), "/Client/Name"), "the name's own");

        // Written again, each value lies under its full name.
        ASSERT_TRUE(StateSerializer(map).writeToFile(file("new.json"), {"/Client/"}, kVersion));
        const QJsonObject children = readJsonObjectFile(file("new.json"))["data"]
                                         .toObject()["Client"]
                                         .toObject()["children"]
                                         .toObject();
        EXPECT_EQ(children["RampDownTime/DeckLeft"].toObject()["string"].toString(), "left");
        // The short key is gone from the new file, so loading and saving once moves an old file to
        // the full names.
        EXPECT_FALSE(children.contains("DeckLeft"));
    }
}
