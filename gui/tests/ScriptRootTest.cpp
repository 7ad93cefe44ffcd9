/*
 * Exercises TesselScriptRoot, the object through which scripts reach the state map, by calling its
 * methods as a script would. It creates and looks up properties, makes track renderers, starts and
 * cancels quitting, and offers an object for the selected MIDI device. The fixture builds a small
 * state map first and the root last, because the root picks up existing state when it is
 * constructed. The quit reason is held statically in QuitReasons and also written to a file, so it
 * has to be put back around each test. The last test leaves the root aside and checks on which
 * thread a device object refreshes.
 */
#include "gui/tests/GuiTestSupport.h"

#include "core/tests/TestSupport.h"

#include "gui/scriptroot/TesselScriptRoot.h"

#include "core/statetree/QObjColorProperty.h"
#include "core/statetree/QObjProperty.h"
#include "core/statetree/StateNode.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QFile>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

class ScriptRoot : public ::testing::Test
{
protected:
    // The order matters: the reason is reset first, since a stored one would be written to the
    // file as soon as the root is made. The quit property and the scripted node must exist before
    // the root is given work to do.
    ScriptRoot()
    {
        QuitReasons::setReason(QuitReasons::Poweroff);
        gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
        scripted = vey::makeRefcounted<RefcountedStateNode>(gui.get(), "Scripted", map);
        quit = map->createProperty(QByteArray("/Client/Quit"),
                                   StateValue::makeTwoStateValue("Off", "On", false), false);
        root = vey::makeRefcounted<TesselScriptRoot>(map, nullptr, nullptr);
        root->setScriptedNode(scripted.get());
    }
    // The reason is static and would carry over into the next test. This body runs while the
    // members, sysRoot included, still exist.
    ~ScriptRoot() override { QuitReasons::setReason(QuitReasons::Poweroff); }

    bool quitIsOn() const { return translatorCast<TwoStateTranslator>(quit)->state(); }
    QString reasonFile() const { return QuitReasons::reasonFilePath(); }
    // A missing file gives "<absent>", which cannot be mistaken for the name of a reason.
    QByteArray reasonFileContent() const
    {
        QFile file(reasonFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
    }

    // Declared first, so it is set up before the map and the root and is torn down after them.
    guitest::SysRoot sysRoot;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> gui;
    vey::refptr<RefcountedStateNode> scripted;
    vey::refptr<Property> quit;
    vey::refptr<TesselScriptRoot> root;
};

TEST_F(ScriptRoot, CreatesScriptedPropertiesOnceAndNamesEachRefusal)
{
    {
        qm25test::MessageCapture log;
        EXPECT_TRUE(root->createProperty(QStringLiteral("Level"), true, StateTag::Integer));
        EXPECT_EQ(map->findProperty("/GUI/Scripted/Level")->type(), StateTag::Integer);
        EXPECT_EQ(log.messages().size(), 0u);
    }
    struct Case
    {
        QString name;
        int type;
        QString warning;
    };
    // The three refusals are a name already taken by the block above, a name with a path that does
    // not begin with /GUI/Scripted/, and a number that is no state type.
    const Case cases[] = {
        {QStringLiteral("Level"), StateTag::Integer,
         QStringLiteral("The path /GUI/Scripted/Level could not be created because it already exists")},
        {QStringLiteral("Deck/Level"), StateTag::Integer,
         QStringLiteral(
             "The path Deck/Level could not be created, all properties have to start with /GUI/Scripted/!")},
        {QStringLiteral("Odd"), 99,
         QStringLiteral("Couldn't create state of type 99 for path /GUI/Scripted/Odd")},
    };
    for (const Case& c : cases) {
        qm25test::MessageCapture log;
        EXPECT_FALSE(root->createProperty(c.name, false, c.type)) << c.name.toStdString();
        // Comparing the whole list also proves that a refusal logs exactly one message.
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.warning.toStdString()});
    }
    // Looking up a path that was never created still gives an object that can be asked for its
    // type, and -1 marks it as having none.
    EXPECT_EQ(map->findProperty("/GUI/Scripted/Odd")->type(), -1) << "a refused property is not made";
}

TEST_F(ScriptRoot, PropertyWrappersAreCachedAndNeedAbsolutePaths)
{
    EXPECT_EQ(root->getProperty(QString()), nullptr);
    EXPECT_EQ(root->getProperty(QStringLiteral("Client/Quit")), nullptr);
    QObjProperty* first = root->getProperty(QStringLiteral("/Client/Quit"));
    ASSERT_NE(first, nullptr);
    // The same pointer must come back, so script code that asks twice shares one wrapper.
    EXPECT_EQ(root->getProperty(QStringLiteral("/Client/Quit")), first);
    EXPECT_EQ(first->property(), quit);
    // Colour look-ups take any non-empty path.
    EXPECT_EQ(root->getColorProperty(QString()), nullptr);
    QObjColorProperty* colour = root->getColorProperty(QStringLiteral("Scheme/Color1"));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(root->getColorProperty(QStringLiteral("Scheme/Color1")), colour);
    EXPECT_EQ(root->debugValue(QStringLiteral("never")), QStringLiteral("not set"));
}

TEST_F(ScriptRoot, TrackRenderersAreLeftToThemselvesAndNeedTheStateMap)
{
    // The renderer has no parent and C++ ownership, so neither Qt's object tree nor the QML engine
    // deletes it. Whoever asked for it must do so, here through the unique_ptr.
    std::unique_ptr<TrackRenderer> renderer(root->createTrackRenderer());
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->parent(), nullptr);
    EXPECT_EQ(QQmlEngine::objectOwnership(renderer.get()), QQmlEngine::CppOwnership)
        << "QML's collector must not end a rendering";
    EXPECT_EQ(renderer->stateMap(), map);

    vey::refptr<TesselStateMap> gone = statetreetest::makeMap();
    vey::refptr<TesselScriptRoot> orphan = vey::makeRefcounted<TesselScriptRoot>(gone, nullptr, nullptr);
    // The root does not keep the map alive. Once the last outside reference is dropped, there is
    // no map to give a renderer and the result is null.
    gone.reset();
    EXPECT_EQ(orphan->createTrackRenderer(), nullptr);
}

TEST_F(ScriptRoot, QuitRecordsTheReasonOnceAndCancelRemovesIt)
{
    root->quit();
    EXPECT_TRUE(quitIsOn());
    EXPECT_FALSE(QFile::exists(reasonFile())) << "Poweroff since start-up writes nothing";

    // Puts the property back to Off, so that the next quit can be seen to switch it on again.
    translatorCast<TwoStateTranslator>(quit)->toggle(false);
    QSignalSpy bypass(root.get(), &TesselScriptRoot::bypassQuitFilterChanged);
    // The second argument forces the quit: it turns the filter bypass on and announces it.
    root->quit(QuitReasons::Reboot, true);
    EXPECT_EQ(reasonFileContent(), QByteArray("Reboot"));
    EXPECT_TRUE(root->bypassQuitFilter());
    EXPECT_EQ(bypass.count(), 1);
    EXPECT_TRUE(quitIsOn());

    // The file is removed by hand so that a repeated write would show. The reason is still Reboot,
    // so the second call leaves the file absent.
    QFile::remove(reasonFile());
    root->quit(QuitReasons::Reboot, true);
    EXPECT_FALSE(QFile::exists(reasonFile())) << "an unchanged reason is not written again";
    EXPECT_EQ(bypass.count(), 2) << "forcing announces the bypass every time";

    // Here the file is written although the reason has not changed, which restores the one removed
    // above.
    root->quitStarted();
    EXPECT_EQ(reasonFileContent(), QByteArray("Reboot"));
    // Cancelling removes the file and sets the reason back to Poweroff, so a later plain quit does
    // not inherit Reboot.
    root->quitCancelled();
    EXPECT_FALSE(QFile::exists(reasonFile()));
    EXPECT_EQ(root->quitReason(), QuitReasons::Poweroff);
    EXPECT_TRUE(root->bypassQuitFilter()) << "cancelling leaves the bypass";
}

TEST_F(ScriptRoot, AReasonStoredBeforeTheRootIsWrittenWhenItIsMade)
{
    QuitReasons::setReason(QuitReasons::ControllerMode);
    // The fixture's root was made under Poweroff and wrote nothing, so the file can only come from
    // this second one.
    vey::refptr<TesselScriptRoot> second = vey::makeRefcounted<TesselScriptRoot>(map, nullptr, nullptr);
    EXPECT_EQ(reasonFileContent(), QByteArray("ControllerMode"));
}

} // namespace

namespace {

TEST_F(ScriptRoot, EachListedMidiDeviceGetsAnObjectAndTheSelectedOneIsOffered)
{
    vey::refptr<Property> devices = map->createProperty(
        QByteArray("/Client/Assignments/MidiDevices"),
        StateValue::fromQStringListWithIndex(1, 1, {QStringLiteral("A"), QStringLiteral("B")}, true), true);
    // The root follows the list it found at construction; a fresh one sees this list.
    root = vey::makeRefcounted<TesselScriptRoot>(map, nullptr, nullptr);
    QmlMidiDeviceObject* b = root->qmlMidiDeviceObject();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->name(), QStringLiteral("B"));
    EXPECT_EQ(b->observedProperty()->path(),
              QStringLiteral("/Client/Assignments/B/Assignment/SimpleAssignments"));
    // Observers are kept per name, so asking twice gives the same one. With no assignment made for
    // /Pad1, it reports that it is not assigned.
    EXPECT_EQ(b->getObjectObserver(QStringLiteral("/Pad1")), b->getObjectObserver(QStringLiteral("/Pad1")));
    EXPECT_FALSE(b->getObjectObserver(QStringLiteral("/Pad1"))->isAssigned());

    QSignalSpy changed(root.get(), &TesselScriptRoot::qmlMidiDeviceObjectChanged);
    const vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(devices);
    // The list grows to three entries with index 1 still selected, so the root announces a single
    // change and goes on offering B.
    list->setQStringListWithIndex({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 1, 1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(root->qmlMidiDeviceObject(), nullptr);
    EXPECT_EQ(root->qmlMidiDeviceObject()->name(), QStringLiteral("B"));

    list->setQStringListWithIndex({}, 0, 0);
    EXPECT_EQ(root->qmlMidiDeviceObject(), nullptr) << "no device listed, none offered";
}

// Records on which thread it refreshes its observers.
class ThreadRecordingDeviceObject : public QmlMidiDeviceObject
{
public:
    // Notes the thread before passing the call on, so the record is there by the time the
    // observers react.
    void refresh(Property* property) override
    {
        threads.push_back(QThread::currentThread());
        QmlMidiDeviceObject::refresh(property);
    }
    std::vector<QThread*> threads;
};

TEST_F(ScriptRoot, AMidiDeviceObjectRefreshesOnItsOwnThreadWhenAScriptStoresElsewhere)
{
    vey::refptr<Property> assignments = map->createProperty(
        QByteArray("/Client/Assignments/B/Assignment/SimpleAssignments"), StateValue::makeString("a"), true);
    auto object = vey::makeRefcounted<ThreadRecordingDeviceObject>();
    object->setObservedProperty(assignments);
    // Connecting the property may already refresh the object; only refreshes after the store below
    // are to count.
    object->threads.clear();
    std::thread script([&] { assignments->setState(StateValue::makeString("b")); });
    // With the script's thread ended, the list can be read without a race, and a refresh made
    // directly on that thread would already be in it.
    script.join();
    EXPECT_TRUE(object->threads.empty()) << "nothing runs on the script's thread";
    ASSERT_TRUE(qm25test::waitUntil([&] { return !object->threads.empty(); }));
    // One store gives one refresh, on the thread that made the object.
    EXPECT_EQ(object->threads, std::vector<QThread*>{QThread::currentThread()});
    // Ends the observation before the object and the property are released.
    object->setObservedProperty(nullptr);
}

} // namespace
