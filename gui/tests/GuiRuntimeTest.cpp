/*
 * Drives a real TesselGUI built on a test state map and checks how it answers close events, key
 * presses, mouse moves, QML errors and property changes. The fixture prepares the map first, then
 * the GUI, and the tests act on the GUI directly or through properties in that map. Work that the
 * GUI defers or receives from another thread is awaited with waitUntil, while same-thread effects
 * are checked right after the call. Two further tests cover the frame limiter and the language
 * choice without a window. The frame interval and QSettings are shared by the whole process, so
 * tests that change them put them back.
 */
#include "gui/tests/GuiTestSupport.h"

#include "gui/application/TesselGUI.h"
#include "gui/application/TesselLocalization.h"

#include "platform/frameinterval/FrameInterval.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// A player with two decks, a quit request and a MIDI device list, as the start-up leaves them.
class GuiRuntime : public ::testing::Test
{
protected:
    // The player flag and deck count are written before the GUI exists and before endRestore, so
    // it starts from them as restored values. The test for the desktop case builds a second GUI on
    // a map without them.
    void SetUp() override
    {
        guitest::setText(map.get(), "/Configuration/Player", QStringLiteral("true"));
        guitest::setText(map.get(), "/Configuration/NumberOfDecks", QStringLiteral("2"));
        // Starts empty, which the learn mode test relies on: with no device listed, learning must
        // not be editable.
        midiDevices = map->createProperty(QByteArray("/Client/Assignments/MidiDevices"),
                                          StateValue::fromQStringList({}), true);
        // Starts off, so the first close in a test is the one that has to switch it on.
        quit = map->createProperty(QByteArray("/Client/Quit"),
                                   StateValue::makeTwoStateValue("Off", "On", false), true);
        gui = vey::makeRefcounted<TesselGUI>(map);
        map->endRestore();
        gui->setQuitProperty(quit);
        // The quit the player would make ends the test program's event loops for good (its
        // timer outlives the window and the test): every later wait on one would return at once.
        gui->setQuitAction([asked = quitsAsked] { ++*asked; });
    }
    void TearDown() override
    {
        // The GUI goes before the shared state is put back. The interval must return to -1 because
        // later tests assume that start value, and the two settings are what a quit stores for the
        // next start.
        gui.reset();
        qsgSetFrameInterval(-1);
        QSettings().remove(QStringLiteral("Geometry"));
        QSettings().remove(QStringLiteral("WindowState"));
    }
    vey::refptr<TwoStateTranslator> flag(const char* path)
    {
        return translatorCast<TwoStateTranslator>(map->findProperty(path));
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<Property> midiDevices;
    vey::refptr<Property> quit;
    // Held by a shared pointer that the quit action copies, so a call arriving after the fixture
    // is gone still has a valid counter to raise.
    std::shared_ptr<int> quitsAsked = std::make_shared<int>(0);
    vey::refptr<TesselGUI> gui;
};

TEST_F(GuiRuntime, ClosingTheWindowAsksForTheOrderlyQuitFirst)
{
    // A QCloseEvent is accepted when constructed, so finding it not accepted shows that the window
    // refused it. The true result of sendEvent only says that the event was handled.
    QCloseEvent first;
    EXPECT_TRUE(QCoreApplication::sendEvent(gui.get(), &first));
    EXPECT_FALSE(first.isAccepted()) << "the window stays open";
    EXPECT_TRUE(translatorCast<TwoStateTranslator>(quit)->state());
    // The window's place is stored some time after the close event returns, hence the wait. Both
    // keys are removed again in TearDown.
    EXPECT_TRUE(qm25test::waitUntil([] { return QSettings().contains(QStringLiteral("Geometry")); }))
        << "the quit keeps the window's place for the next start";
    EXPECT_EQ(QSettings().value(QStringLiteral("WindowState")).toInt(), int(gui->windowStates()));
    // With the quit under way a close goes through as usual.
    QCloseEvent second;
    QCoreApplication::sendEvent(gui.get(), &second);
    EXPECT_TRUE(second.isAccepted());
    EXPECT_TRUE(qm25test::waitUntil([&] { return *quitsAsked == 1; })) << "the program ends after it";
}

// The toggles happen on a plain thread, but their effects may only appear once the GUI thread
// processes events. Joining the writer first makes the check for -1 meaningful: both writes are
// complete by then, yet the main thread has not run its event loop. The following wait lets the
// loop run, after which eco mode sets the interval to 33 and the dialog flag falls back to off.
TEST_F(GuiRuntime, FlagsWrittenOnAnotherThreadAreAnsweredOnTheGuiThread)
{
    ASSERT_EQ(qsgFrameInterval(), -1);
    const vey::refptr<TwoStateTranslator> eco = flag("/GUI/EcoMode");
    const vey::refptr<TwoStateTranslator> closeDialogs = flag("/GUI/CloseDialogs");
    std::thread writer([&] {
        eco->toggle(true);
        closeDialogs->toggle(true);
    });
    writer.join();
    EXPECT_EQ(qsgFrameInterval(), -1) << "nothing ran on the writer's thread";
    EXPECT_TRUE(qm25test::waitUntil([] { return qsgFrameInterval() == 33; }));
    EXPECT_TRUE(qm25test::waitUntil([&] { return !closeDialogs->state(); }));
}

TEST_F(GuiRuntime, CloseDialogsIsAPulseAndLearningNeedsAController)
{
    // Toggled on the GUI thread, the flag is already off again when the call returns, so no wait
    // is needed here, unlike a toggle from another thread.
    flag("/GUI/CloseDialogs")->toggle(true);
    EXPECT_FALSE(flag("/GUI/CloseDialogs")->state());

    const vey::refptr<TwoStateTranslator> learn = flag("/GUI/LearnMode");
    EXPECT_FALSE(learn->editable()) << "no MIDI device listed";
    const vey::refptr<StringListTranslator> devices = translatorCast<StringListTranslator>(midiDevices);
    devices->setEntries({QStringLiteral("Controller")});
    EXPECT_TRUE(learn->editable());
    learn->toggle(true);
    // Learning is on at this point, so emptying the list has to do two things: lock the flag and
    // switch it off.
    devices->setEntries({});
    EXPECT_FALSE(learn->editable());
    EXPECT_FALSE(learn->state()) << "learning ends with the last controller";
}

TEST_F(GuiRuntime, UnusedNavigationKeysBringTheFocusBack)
{
    QSignalSpy focus(gui.get(), &TesselGUI::activeFocusAreaForceActiveFocus);
    const struct
    {
        Qt::Key key;
        bool refocuses;
    } keys[] = {{Qt::Key_Down, true},   {Qt::Key_Up, true},     {Qt::Key_Left, true}, {Qt::Key_Right, true},
                {Qt::Key_Return, true}, {Qt::Key_Enter, true},  {Qt::Key_Home, true}, {Qt::Key_End, true},
                {Qt::Key_A, false},     {Qt::Key_Shift, false}, {Qt::Key_Tab, false}};
    for (const auto& k : keys) {
        // Clearing the spy for each key makes the count belong to that key alone. The event is
        // delivered synchronously, so the count can be read straight after sendEvent.
        focus.clear();
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
        QCoreApplication::sendEvent(gui.get(), &press);
        EXPECT_EQ(focus.count(), k.refocuses ? 1 : 0) << k.key;
    }
}

TEST_F(GuiRuntime, AQuitAskedOnAThreadWithoutAnEventLoopStillEndsTheProgramFromTheMainThread)
{
    std::atomic<bool> ended{false};
    Qt::HANDLE endedOn = nullptr;
    // Replaces the counting action from SetUp. The thread id is written before the atomic flag is
    // set and read only after the flag is seen, so the plain variable needs no lock of its own.
    gui->setQuitAction([&] {
        endedOn = QThread::currentThreadId();
        ended = true;
    });
    // Has to exist before the thread starts, or the message logged during the toggle could be
    // missed. The expected text must match the logged wording exactly, spelling included.
    qm25test::MessageCapture log;
    // The audio thread and plain workers run no event loop.
    std::thread audio([&] { translatorCast<TwoStateTranslator>(quit)->toggle(true); });
    audio.join();
    ASSERT_TRUE(qm25test::waitUntil([&] { return ended.load(); }));
    EXPECT_EQ(endedOn, QThread::currentThreadId());
    EXPECT_TRUE(log.contains(QStringLiteral("Quit was called from thread other then main thread!")));
}

TEST_F(GuiRuntime, AQmlErrorShowsTheErrorPageWhileWarningsAndHarmlessMessagesDoNot)
{
    // Builds an error with a fixed place, so the cases differ only in text and severity, the two
    // things that decide how it is treated.
    const auto message = [](const char* text, QtMsgType type) {
        QQmlError error;
        error.setUrl(QUrl(QStringLiteral("qrc:/Skins/QM21/main.qml")));
        error.setLine(3);
        error.setDescription(QString::fromLatin1(text));
        error.setMessageType(type);
        return error;
    };
    const vey::refptr<Translator> warnings = map->findProperty("/GUI/QmlWarnings")->translator();
    ASSERT_TRUE(warnings);
    // A leftover value makes the later check for an empty string prove that the handler overwrote
    // it, rather than that nothing was ever written.
    warnings->setStringValue(QStringLiteral("earlier"));

    emit gui->engine()->warnings({message("TLS initialization failed", QtCriticalMsg)});
    EXPECT_TRUE(gui->qmlErrorString().isEmpty()) << "dropped, error or not";
    EXPECT_TRUE(gui->source().isEmpty());

    emit gui->engine()->warnings({message("Binding loop detected", QtWarningMsg)});
    EXPECT_EQ(warnings->string(), QString()) << "warnings are shown only in the Access-All-Areas mode";
    EXPECT_TRUE(gui->qmlErrorString().isEmpty());

    // One error in the batch is enough to bring up the error page, and the warning that came with
    // it is then listed too.
    emit gui->engine()->warnings({message("Binding loop detected", QtWarningMsg),
                                  message("Cannot assign to property", QtCriticalMsg)});
    const QString shown = gui->qmlErrorString();
    EXPECT_TRUE(shown.contains(QLatin1String("Cannot assign to property"))) << shown.toStdString();
    EXPECT_LT(shown.indexOf(QLatin1String("Binding loop")), shown.indexOf(QLatin1String("Cannot assign")))
        << "warnings first, then the errors";
    EXPECT_FALSE(shown.endsWith(QLatin1Char('\n')));
    EXPECT_EQ(gui->source(), QUrl(QStringLiteral("qrc:/QmlError.qml")));
}

TEST_F(GuiRuntime, TheSkinFindsTheSharedNamesInItsContextAndTheLayerModesOnlyOnAPlayer)
{
    QQmlContext* context = gui->rootContext();
    const struct
    {
        const char* name;
        QVariant value;
    } constants[] = {{"MimeTypeBrowser", QStringLiteral("semicolon-separated-list/Tessel/Browser")},
                     {"MimeDataSeparator", QStringLiteral(";")},
                     {"FocusAreaNone", QStringLiteral("None")},
                     {"FileExtensionClipDeckSet", QStringLiteral(".clipset")},
                     {"TrackTypeRoleDrumSetAsString", QStringLiteral("Drum Set")},
                     {"CollectionNameDevice", QStringLiteral("Devices")},
                     {"CollectionsViewIndex", 0},
                     {"TouchDragReorderTracks", QStringLiteral("TRACKS_REORDER")},
                     {"FilterBoxInvalidModelIndex", -1},
                     {"JobErrorKeyMessage", QStringLiteral("message")},
                     {"LayerViewMode2Decks", QStringLiteral("2 Decks")},
                     {"PreferencesTabAdvance", QStringLiteral("Advance")}};
    for (const auto& c : constants)
        EXPECT_EQ(context->contextProperty(QLatin1String(c.name)), c.value) << c.name;

    vey::refptr<TesselStateMap> desktopMap = statetreetest::makeMap();
    vey::refptr<TesselGUI> desktop = vey::makeRefcounted<TesselGUI>(desktopMap);
    desktopMap->endRestore();
    // The context returns an invalid QVariant for a name that was never set, so this shows the
    // layer mode is absent rather than empty. The cue type checked next is there on the desktop as
    // well.
    EXPECT_FALSE(desktop->rootContext()->contextProperty(QStringLiteral("LayerViewModeDynamic")).isValid());
    EXPECT_EQ(desktop->rootContext()->contextProperty(QStringLiteral("MimeTypeCue")),
              QStringLiteral("Tessel/Cue"));
}

TEST_F(GuiRuntime, ARealMouseOverATooltipMakesItTheTooltipItem)
{
    QTemporaryDir folder;
    QFile qml(folder.filePath(QStringLiteral("Tooltip.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    // The rectangle covers x from 100 to 200 in an item 100 high, so the point (150, 50) used
    // below falls in its middle.
    qml.write("import QtQuick 2.12\nItem { width: 200; height: 100\n"
              "  Rectangle { objectName: \"Tooltip\"; x: 100; width: 100; height: 100 } }\n");
    // Closing flushes the text to disk before the view loads the file.
    qml.close();
    gui->setSource(QUrl::fromLocalFile(qml.fileName()));
    ASSERT_EQ(gui->status(), QQuickView::Ready);
    QQuickItem* target = gui->rootObject()->findChild<QQuickItem*>(QStringLiteral("Tooltip"));

    // Both events have the same position and buttons. Only the source differs, so it alone
    // accounts for the tooltip item staying null first and being set afterwards.
    QMouseEvent synthesized(QEvent::MouseMove, QPointF(150, 50), QPointF(150, 50), QPointF(150, 50),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier, Qt::MouseEventSynthesizedBySystem);
    QCoreApplication::sendEvent(gui.get(), &synthesized);
    EXPECT_EQ(gui->getTooltipItem(), nullptr) << "touch does not show tooltips";
    QMouseEvent real(QEvent::MouseMove, QPointF(150, 50), QPointF(150, 50), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(gui.get(), &real);
    EXPECT_EQ(gui->getTooltipItem(), target);

    flag("/GUI/TooltipMode")->toggle(false);
    EXPECT_EQ(gui->getTooltipItem(), nullptr) << "switching tooltips off clears the item";
}

// The limiter takes the interval from the global setting at each request, and a wait of 0 means
// the frame was admitted. The frame admitted at 1 gives 33 - (10 - 1) = 24 at time 10. A refused
// request leaves the start alone, so 34 is admitted, and 40 then waits 33 - 6 = 27. Frames also
// count while the interval is 0: the one at 68 leaves 33 - 22 = 11 at time 90. With -1 there is no
// wait at all.
TEST(FrameLimiter, HoldsFramesToTheRecordedInterval)
{
    struct Case
    {
        int interval;
        long long now;
        long long wait;
    };
    // One limiter through a run of requests; an admitted frame restarts the interval.
    const Case cases[] = {
        {-1, 0, 0},  {-1, 1, 0}, {33, 10, 24}, {33, 34, 0}, {33, 40, 27},
        {33, 67, 0}, {0, 68, 0}, {33, 90, 11}, {-1, 90, 0},
    };
    FrameLimiter limiter;
    for (const Case& c : cases) {
        qsgSetFrameInterval(c.interval);
        EXPECT_EQ(limiter.delayFor(c.now), c.wait) << "interval " << c.interval << " at " << c.now;
    }
    qsgSetFrameInterval(-1);
}

} // namespace

namespace {

TEST(Localization, TheChosenLanguageIsRememberedByItsCode)
{
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> gui = vey::makeRefcounted<RefcountedStateNode>(nullptr, "GUI", map);
    vey::refptr<TesselLocalization> localization = vey::makeRefcounted<TesselLocalization>(gui.get(), map);
    // Only Deutsch gets a code, while the list below also offers Klingon, which gives the test a
    // choice without one.
    localization->setLanguages({{QStringLiteral("Deutsch"), QStringLiteral("de")}});
    vey::refptr<Property> choice =
        map->createProperty(QByteArray("/GUI/Localization/Language"),
                            StateValue::fromQStringListWithIndex(
                                0, 0, {QStringLiteral("Deutsch"), QStringLiteral("Klingon")}, true),
                            true);
    localization->setSelection(choice);
    // Handing over the selection is enough to store the code of the current entry; no change of
    // index is needed.
    EXPECT_EQ(QSettings().value(QStringLiteral("Language")).toString(), QStringLiteral("de"));
    translatorCast<StringListTranslator>(choice)->setCurrentIndex(1);
    // A missing key would also read back as an empty string, so this check is what tells a stored
    // empty value from a removed one.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("Language")));
    EXPECT_EQ(QSettings().value(QStringLiteral("Language")).toString(), QString()) << "no code, no stale one";
    QSettings().remove(QStringLiteral("Language"));
}

} // namespace
