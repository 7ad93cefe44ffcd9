#include "translators/tests/MappingTestSupport.h"
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/AssignmentModels.h"
#include "assignments/MidiLearn.h"
#include "assignments/OutputAssignment.h"
#include "assignments/ScriptRoot.h"

#include "core/statetree/QObjProperty.h"
#include "core/statetree/QThreadAwareProperty.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/QuitReasonFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector3D>

#include <zlib.h>

using namespace mappingtest;
using veyAssignments::Model;
using veyAssignments::Midi::LearnResult;
using veyAssignments::Midi::MidiLearn;
using veyAssignments::Midi::ScriptRoot;

// ---------------------------------------------------------------------------------------------
// Script root

namespace {

class ScriptRootTest : public TranslatorTest
{
protected:
    ScriptRootTest() : saved(qgetenv("QM25_SYSROOT"))
    {
        qputenv("QM25_SYSROOT", QFile::encodeName(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
    }
    ~ScriptRootTest() override
    {
        vey::setProcessQuitReason(0);
        if (saved.isEmpty())
            qunsetenv("QM25_SYSROOT");
        else
            qputenv("QM25_SYSROOT", saved);
    }
    QString reasonFile() const { return dir.filePath(QStringLiteral("tmp/halcyon-quit-reason")); }

    QTemporaryDir dir;
    QByteArray saved;
    ScriptRoot root{map};
};

} // namespace

TEST_F(ScriptRootTest, GetPropertyGivesOneWrapperPerExistingAbsolutePath)
{
    bind<TwoStateTranslator>(StateValue::makeTwoStateValue("OFF", "ON", false), "/Engine/Deck1/Play");
    EXPECT_EQ(root.getProperty(QStringLiteral("Engine/Deck1/Play")), nullptr);
    EXPECT_EQ(root.getProperty(QStringLiteral("/Engine/Deck1/Missing")), nullptr);
    EXPECT_FALSE(map->hasProperty(QByteArray("/Engine/Deck1/Missing"))) << "a look-up creates nothing";

    QThreadAwareProperty* first = root.getProperty(QStringLiteral("/Engine/Deck1/Play"));
    ASSERT_TRUE(first);
    EXPECT_EQ(root.getProperty(QStringLiteral("/Engine/Deck1/Play")), first);
    EXPECT_EQ(first->property(), property);
}

TEST_F(ScriptRootTest, QuitRecordsTheReasonOnceAndAsksForTheOrdinaryShutDown)
{
    bind<TwoStateTranslator>(StateValue::makeTwoStateValue("OFF", "ON", false), "/Client/Quit");
    root.quit(4, false);
    EXPECT_EQ(vey::processQuitReason(), 4);
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(property)->state());
    ASSERT_TRUE(QFile::exists(reasonFile()));

    QFile::remove(reasonFile());
    root.quit(4, false);
    EXPECT_FALSE(QFile::exists(reasonFile())) << "the same reason is recorded once";
}

TEST_F(ScriptRootTest, QuitWithoutTheQuitPropertyEndsTheEventLoop)
{
    QEventLoop loop;
    bool timedOut = false;
    QTimer::singleShot(0, &root, [this] { root.quit(1); });
    QTimer::singleShot(5000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(vey::processQuitReason(), 1);
}

namespace {
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

TEST_F(ScriptRootTest, SevenBitDumpOfAFileSlice)
{
    const QString path = dir.filePath(QStringLiteral("fw.bin"));
    writeFile(path, QByteArray(49, char(0xFF)) + QByteArray(1, char(0x01)) + QByteArray(48, 0));
    EXPECT_EQ(root.get7BitDataFromFile(path, 0, 49), QString(QStringLiteral("7f ")).repeated(56));
    EXPECT_EQ(root.get7BitDataFromFile(path, 0, 48), QStringLiteral(""));
    EXPECT_FALSE(root.get7BitDataFromFile(path, 0, 48).isNull());
    // Bits run least significant first: bit 0 of the slice is bit 0 of the first group, and
    // bit 7 of the first byte is bit 0 of the second group.
    const QString slice = root.get7BitDataFromFile(path, 49, 49);
    EXPECT_EQ(slice.left(6), QStringLiteral("01 00 "));
    writeFile(path, QByteArray(1, char(0x80)));
    EXPECT_EQ(root.get7BitDataFromFile(path, 0, 49), QStringLiteral("00 01 ")) << "a short read";
    EXPECT_EQ(root.get7BitDataFromFile(path, 1, 49), QStringLiteral("")) << "nothing left to read";
    EXPECT_TRUE(root.get7BitDataFromFile(dir.filePath(QStringLiteral("missing")), 0, 49).isNull());
}

TEST_F(ScriptRootTest, CrcOfAFileMatchesTheStandardCrc32)
{
    const QString check = dir.filePath(QStringLiteral("check.txt"));
    writeFile(check, "123456789");
    EXPECT_EQ(root.getCrcFromFile(check), 0xCBF43926u);

    QByteArray large;
    for (int i = 0; i < 10000; ++i)
        large.append(char(i * 131 + 7));
    const QString blocks = dir.filePath(QStringLiteral("large.bin"));
    writeFile(blocks, large);
    EXPECT_EQ(root.getCrcFromFile(blocks),
              uint(::crc32(0, reinterpret_cast<const Bytef*>(large.constData()), uInt(large.size()))))
        << "the CRC runs on across read blocks";
    EXPECT_EQ(root.getCrcFromFile(dir.filePath(QStringLiteral("missing"))), 0u);
}

TEST_F(ScriptRootTest, TextFilesAndFileFacts)
{
    root.setScriptFolders({dir.path()}, dir.path());
    const QString path = dir.filePath(QStringLiteral("cal.txt"));
    root.writeToFile(path, QStringLiteral("Größe 1"));
    EXPECT_EQ(root.readFromFile(path), QStringLiteral("Größe 1"));
    root.writeToFile(path, QStringLiteral("x"));
    EXPECT_EQ(root.readFromFile(path), QStringLiteral("x")) << "writing truncates";
    EXPECT_TRUE(root.fileExists(path));
    EXPECT_EQ(root.fileSize(path), 1);

    EXPECT_EQ(root.readFromFile(QStringLiteral("a.txt")), QStringLiteral("Couldn't find a.txt"));
    EXPECT_FALSE(root.fileExists(dir.filePath(QStringLiteral("a.txt"))));
    root.writeToFile(dir.filePath(QStringLiteral("no/such/folder/f.txt")), QStringLiteral("x"));
    EXPECT_FALSE(root.fileExists(dir.filePath(QStringLiteral("no/such/folder/f.txt"))));

    // A relative name is a file of the scripts' folder; nothing is written outside it.
    const QString scripts = dir.filePath(QStringLiteral("scripts"));
    ASSERT_TRUE(QDir().mkpath(scripts));
    ScriptRoot confined;
    confined.setScriptFolders({scripts}, scripts);
    confined.writeToFile(QStringLiteral("relative.txt"), QStringLiteral("r"));
    EXPECT_EQ(root.readFromFile(scripts + QStringLiteral("/relative.txt")), QStringLiteral("r"));
    QTemporaryDir elsewhere;
    for (const QString& outside : {elsewhere.filePath(QStringLiteral("x.txt")), QStringLiteral("../x.txt"),
                                   scripts + QStringLiteral("/../x.txt")})
        confined.writeToFile(outside, QStringLiteral("x"));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.txt"))));
    ScriptRoot unbound;
    unbound.writeToFile(dir.filePath(QStringLiteral("unbound.txt")), QStringLiteral("x"));
    EXPECT_FALSE(root.fileExists(dir.filePath(QStringLiteral("unbound.txt")))) << "no folders, no writes";
}

TEST_F(ScriptRootTest, EntryListListsSubfoldersFirstWhenRecursive)
{
    QDir base(dir.filePath(QStringLiteral("scripts")));
    ASSERT_TRUE(base.mkpath(QStringLiteral("sub")));
    writeFile(base.filePath(QStringLiteral("a.qml")), "");
    writeFile(base.filePath(QStringLiteral("b.txt")), "");
    writeFile(base.filePath(QStringLiteral("sub/c.qml")), "");
    const QUrl url = QUrl::fromLocalFile(base.path());
    const QStringList filters{QStringLiteral("*.qml")};

    EXPECT_EQ(root.entryList(url, filters, false),
              QStringList{base.absoluteFilePath(QStringLiteral("a.qml"))});
    EXPECT_EQ(root.entryList(url, filters, true),
              (QStringList{base.absoluteFilePath(QStringLiteral("sub/c.qml")),
                           base.absoluteFilePath(QStringLiteral("a.qml"))}));
    EXPECT_TRUE(
        root.entryList(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none"))), filters, true).isEmpty());
    // The built-in modules are listed from the resources.
    EXPECT_EQ(
        root.entryList(QUrl(QStringLiteral("qrc:/veyAssignments")), {QStringLiteral("Default*.qml")}, false),
        (QStringList{QStringLiteral(":/veyAssignments/DefaultAssignment.qml"),
                     QStringLiteral(":/veyAssignments/DefaultDevice.qml")}));
}

TEST_F(ScriptRootTest, ThreadUnawarePropertiesAreCachedAndOwnedByTheRoot)
{
    bind<TwoStateTranslator>(StateValue::makeTwoStateValue("OFF", "ON", false), "/Engine/Deck1/Play");
    QObjProperty* first = root.getThreadUnawareProperty(QStringLiteral("/Engine/Deck1/Play"));
    ASSERT_TRUE(first);
    EXPECT_EQ(root.getThreadUnawareProperty(QStringLiteral("/Engine/Deck1/Play")), first);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_EQ(root.getThreadUnawareProperty(QStringLiteral("Engine/Deck1/Play")), nullptr);
    EXPECT_EQ(root.getThreadUnawareProperty(QStringLiteral("/Engine/Nope")), nullptr);

    EXPECT_EQ(root.colorToVector(QColor(255, 0, 51)), QVector3D(1.0f, 0.0f, 0.2f));
}

TEST_F(ScriptRootTest, PositionItemsLiveUntilDestroyed)
{
    QPointer<QObject> item = root.createPositionItem(QStringLiteral("/Private/Deck1/MidiSamplePosition"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->parent(), &root);
    EXPECT_TRUE(map->hasProperty(QByteArray("/Private/Deck1/MidiSamplePosition")));
    root.destroyPositionItem(nullptr);
    root.destroyPositionItem(item);
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return item.isNull();
    }));
}

TEST_F(ScriptRootTest, SerialNumberRunsTheToolWithoutAShell)
{
    const QString record = dir.filePath(QStringLiteral("argv.txt"));
    const QString tool = dir.filePath(QStringLiteral("setenv.sh"));
    writeFile(tool, QByteArray("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '") +
                        QFile::encodeName(record) + "'; done\n");
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    veyAssignments::Midi::setSerialNumberTool(tool);
    root.setDeviceSerialNumber(QStringLiteral("AB 12; rm -rf $HOME"));
    veyAssignments::Midi::setSerialNumberTool(QStringLiteral("fw_setenv"));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("serial#\nAB 12; rm -rf $HOME\n"));

    veyAssignments::Midi::setSerialNumberTool(dir.filePath(QStringLiteral("missing-tool")));
    root.setDeviceSerialNumber(QStringLiteral("x"));
    veyAssignments::Midi::setSerialNumberTool(QStringLiteral("fw_setenv"));
}

// ---------------------------------------------------------------------------------------------
// MIDI learn

TEST(MidiLearnTest, RestartClearsEverythingAndEncoderAnalysisKeepsTheLearnedControl)
{
    qRegisterMetaType<LearnResult>("LearnResult");
    MidiLearn learn;
    QSignalSpy analyses(&learn, &MidiLearn::newAnalysis);

    LearnResult learned;
    learned.channel = 3;
    learned.number = 42;
    learned.stage = MidiLearn::Analyzed;
    learned.progress = 0.5f;
    learn.changeCurrentResult(learned);
    learn.collect(veyMidiMessage(scripttest::bytes({0xB3, 42, 1})));

    learn.startAnalyzeEncoderType();
    EXPECT_TRUE(learn.messages().empty());
    EXPECT_EQ(learn.currentResult().stage, MidiLearn::AnalyzeEncoder);
    EXPECT_EQ(learn.currentResult().analyzingEncoder, 1);
    EXPECT_EQ(learn.currentResult().channel, 3);
    EXPECT_EQ(learn.currentResult().number, 42);

    learn.collect(veyMidiMessage(scripttest::bytes({0xB3, 42, 1})));
    learn.restart();
    EXPECT_TRUE(learn.messages().empty());
    ASSERT_EQ(analyses.count(), 3);
    const LearnResult last = analyses.last().at(0).value<LearnResult>();
    EXPECT_EQ(last.channel, 0);
    EXPECT_EQ(last.number, 0);
    EXPECT_EQ(last.stage, MidiLearn::UnAnalyzed);
    EXPECT_EQ(last.progress, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Assignment models

namespace {

// A state-map model whose build enters a list of paths the test sets.
class PathModel : public veyAssignments::StateMapModel
{
public:
    using StateMapModel::StateMapModel;
    void buildEntries() override
    {
        nextBuild();
        for (const QString& path : paths)
            addPropertyEntry(m_stateMap->findProperty(path), path);
        prune(root());
    }
    QStringList paths;
};

struct RowLog
{
    explicit RowLog(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int, int) { ++inserted; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int, int) { ++removed; });
    }
    int inserted = 0;
    int removed = 0;
};

class AssignmentModelTest : public TranslatorTest
{
protected:
    AssignmentModelTest()
    {
        for (const char* path : {"/Engine/Deck1/Play", "/Engine/Deck1/Loop/Size", "/Engine/Master/Volume"})
            map->findProperty(path)->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
        map->findProperty("/Engine/children")->setState(StateValue::makeChildList({"Deck1"}));
    }
    QStringList names(const QModelIndex& parent = QModelIndex()) const
    {
        QStringList n;
        for (int row = 0; row < model.rowCount(parent); ++row)
            n << model.index(row, 0, parent).data().toString();
        return n;
    }
    QModelIndex child(const QString& name, const QModelIndex& parent = QModelIndex()) const
    {
        for (int row = 0; row < model.rowCount(parent); ++row) {
            if (model.index(row, 0, parent).data().toString() == name)
                return model.index(row, 0, parent);
        }
        return QModelIndex();
    }

    PathModel model{map, QStringLiteral("/Engine")};
};

} // namespace

TEST_F(AssignmentModelTest, BuildsFoldersBeforeLeavesAndPrunesWhatDisappears)
{
    model.paths = QStringList{"/Engine/Master/Volume", "/Engine/Deck1/Play", "/Engine/Deck1/Loop/Size",
                              "/Engine/children", "/Engine/Zebra"};
    model.setDynamicRoles({QStringLiteral("%1")});
    map->findProperty("/Engine/Zebra")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    model._buildEntries();

    // The base path's own part is skipped; the child list is never entered.
    EXPECT_EQ(names(), (QStringList{"Deck1", "Master", "Zebra"}));
    const QModelIndex deck = child("Deck1");
    EXPECT_EQ(names(deck), (QStringList{"Loop", "Play"})) << "the folder Loop (-2) before the leaf Play (-1)";
    const QModelIndex play = child("Play", deck);
    EXPECT_EQ(model.parent(play), deck);
    EXPECT_FALSE(model.parent(deck).isValid()) << "top-level items hang below the invisible root";
    EXPECT_EQ(play.data(Model::ChildPathRole).toString(), QStringLiteral("/Engine/Deck1/Play"));
    EXPECT_EQ(play.data(Model::FirstDynamicRole).toString(), QStringLiteral("OFF"));
    EXPECT_FALSE(deck.data(Model::FirstDynamicRole).isValid()) << "folders have no value";
    EXPECT_EQ(model.roleNames().value(Model::ChildPathRole), QByteArray("childPath"));

    // The next build with the same paths only refreshes stamps.
    RowLog rows(&model);
    model._buildEntries();
    EXPECT_EQ(rows.inserted, 0);
    EXPECT_EQ(rows.removed, 0);

    // A folder that disappears goes with its subtree in one removal.
    model.paths = QStringList{"/Engine/Master/Volume", "/Engine/Zebra"};
    model._buildEntries();
    EXPECT_EQ(names(), (QStringList{"Master", "Zebra"}));
    EXPECT_EQ(rows.removed, 1);
}

TEST_F(AssignmentModelTest, RelativeValuesResolveAgainstTheBasePathsParent)
{
    Model controls(map, QStringLiteral("/Engine/Deck1/Controls"));
    controls.setDynamicRoles({QStringLiteral("/Engine/%1")});
    Model::Item* relative = controls.insertOrUpdateItem(nullptr, "a", "Deck1/Play", 0, 1);
    controls.insertOrUpdateItem(nullptr, "b", "/Engine/Master/Volume", 1, 1);
    controls.insertOrUpdateItem(nullptr, "c", "Deck9/Missing", 2, 1);
    ASSERT_TRUE(relative);
    EXPECT_EQ(controls.index(0, 0).data(Model::ChildPathRole).toString(),
              QStringLiteral("/Engine/Deck1/Deck1/Play"));
    EXPECT_EQ(controls.index(1, 0).data(Model::ChildPathRole).toString(),
              QStringLiteral("/Engine/Master/Volume"));
    EXPECT_EQ(controls.index(0, 0).data(Model::FirstDynamicRole).toString(), QStringLiteral("OFF"));
    EXPECT_FALSE(controls.index(2, 0).data(Model::FirstDynamicRole).isValid());
    EXPECT_FALSE(map->hasProperty(QByteArray("/Engine/Deck9/Missing"))) << "a role look-up creates nothing";
    EXPECT_EQ(controls.lastAddedIndex().row(), 2);

    // Order numbers of 0 and up sort numerically; a match by number takes the new name.
    QSignalSpy changed(&controls, &QAbstractItemModel::dataChanged);
    controls.insertOrUpdateItem(nullptr, "renamed", "Deck1/Play", 0, 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controls.index(0, 0).data().toString(), QStringLiteral("renamed"));
}

TEST_F(AssignmentModelTest, FilterResetsAndRebuildsOnlyWhenItChanges)
{
    veyAssignments::AssignmentModel assignments(map, QStringLiteral("/Engine"));
    assignments.insertOrUpdateItem(nullptr, "x", "", 0, 0);
    QSignalSpy resets(&assignments, &QAbstractItemModel::modelReset);
    QSignalSpy filters(&assignments, &veyAssignments::AssignmentModel::filterChanged);
    assignments.setFilter(0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(assignments.rowCount(), 1);
    assignments.setFilter(2);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(filters.count(), 1);
    EXPECT_EQ(assignments.rowCount(), 0);
}

TEST_F(AssignmentModelTest, ChangesOfTheObservedPropertyRebuildOnce)
{
    model.paths = QStringList{"/Engine/Master/Volume"};
    model.observe(map->findProperty("/Engine/children"));
    QSignalSpy added(&model, &Model::lastAddedIndexChanged);
    for (int i = 0; i < 3; ++i)
        map->findProperty("/Engine/children")->setState(StateValue::makeChildList({QString::number(i)}));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return model.rowCount() == 1;
    }));
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(model.buildNumber(), 1);
}

// ---------------------------------------------------------------------------------------------
// Output assignment

namespace {

class OutputAssignmentTest : public scripttest::QmlFixture
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    OutputAssignmentTest()
    {
        map->findProperty("/Deck1/Play")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    }
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    ScriptRoot root{map};
};

} // namespace

TEST_F(OutputAssignmentTest, SendsOnCompletionAndOncePerChangeNeverReentrant)
{
    auto* output = create<veyAssignments::Midi::OutputAssignment>(
        "OutputAssignment {\n"
        "  property int depth: 0\n"
        "  function send() { depth++; recorder.call('send', depth, 0);\n"
        "    if (propertyData && propertyData.prop) propertyData.prop.state = true; depth-- }\n"
        "}\n");
    ASSERT_TRUE(output);
    EXPECT_TRUE(recorder.calls.empty()) << "no script root or properties yet";

    output->setScriptRoot(&root);
    output->setQProperties(QVariantMap{{"prop", "/Deck1/Play"}, {"bad name", "/Deck1/Play"}});
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].channel.toInt(), 1) << "the write-back inside send() does not send again";

    recorder.calls.clear();
    translatorCast<TwoStateTranslator>(map->findProperty("/Deck1/Play"))->toggle(false);
    EXPECT_EQ(recorder.calls.size(), 1u);
    EXPECT_TRUE(output->propertyData()->property("prop").value<QObject*>());
    EXPECT_FALSE(output->propertyData()->property("bad name").isValid());
}

TEST_F(OutputAssignmentTest, FindsItsScriptRootAtItsParentAndSendsOnOwnPropertyChanges)
{
    engine.rootContext()->setContextProperty(QStringLiteral("Tessel"), &root);
    LogCapture log;
    auto* item = create<QQuickItem>(
        "Item {\n"
        "  property alias output: out\n"
        "  OutputAssignment { id: out\n"
        "    property int minimum: 0\n"
        "    properties: ({ prop: '/Deck1/Play', minimum: '', nothing: '', gone: '/Deck1/Gone' })\n"
        "    function send() { recorder.call('send', propertyData.prop.state, minimum) }\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(item);
    ASSERT_FALSE(recorder.calls.empty()) << "the first send follows at once";
    EXPECT_FALSE(recorder.calls.back().channel.toBool());
    EXPECT_EQ(log.count(QStringLiteral("does not exist!")), 1);
    EXPECT_FALSE(map->hasProperty(QByteArray("/Deck1/Gone"))) << "nothing is created";

    recorder.calls.clear();
    item->property("output").value<QObject*>()->setProperty("minimum", 3);
    ASSERT_EQ(recorder.calls.size(), 1u) << "an own property listed with an empty path sends";
    EXPECT_EQ(recorder.calls[0].value.toInt(), 3);
    translatorCast<TwoStateTranslator>(map->findProperty("/Deck1/Play"))->toggle(true);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_TRUE(recorder.calls[1].channel.toBool());
}

TEST_F(OutputAssignmentTest, AnAssignmentWithoutSendNeverSends)
{
    auto* output = create<veyAssignments::Midi::OutputAssignment>("OutputAssignment {}\n");
    ASSERT_TRUE(output);
    output->setScriptRoot(&root);
    output->setQProperties(QVariantMap{{"prop", "/Deck1/Play"}});
    translatorCast<TwoStateTranslator>(map->findProperty("/Deck1/Play"))->toggle(true);
    EXPECT_FALSE(output->isSending());
}
