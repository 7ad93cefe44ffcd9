/*
 * Drives the application's run method through runners that hand it application objects made for
 * the test, then checks the exit code, the log and the files left behind. Further tests send
 * events straight to the running TesselApplication, to see which it swallows, turns into a quit
 * request or guards against throws, and take a library through backup and restore. Much of what
 * they touch belongs to the whole process: qApp, the logging rules, the environment and the mouse
 * bridge. Where a choice is read from the command line or the environment, the test runs itself
 * again in a child.
 */
#include "app/tests/AppTestSupport.h"

#include "Librarian/backup/LibraryBackupManager.h"
#include "app/client/TesselClient.h"
#include "app/shell/ApplicationRunner.h"
#include "app/shell/TesselApp.h"
#include "app/shell/TesselApplication.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "gui/registration/TesselTypes.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace {

// The real application object with a start-up whose answer the test chooses.
class ScriptedApp : public TesselApp
{
public:
    explicit ScriptedApp(bool succeed) : m_succeed(succeed) {}
    // The quit is queued, not called: a quit before the event loop runs has no effect. The zero
    // timer fires on the loop's first pass, so the loop ends with 0. A failing start-up queues
    // nothing.
    bool startUp() override
    {
        if (m_succeed)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return m_succeed;
    }
    ~ScriptedApp() override { *destroyed = true; }

    // Shared, because the runner's copy is read after this object has been destroyed.
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);

private:
    bool m_succeed;
};

class ScriptedRunner : public ApplicationRunner
{
public:
    explicit ScriptedRunner(bool succeed) : ApplicationRunner(0, nullptr), m_succeed(succeed) {}
    TesselApp* createApplicationObject() override
    {
        // Not deleted here: the failed start-up test expects the object to be gone when run()
        // returns.
        auto* app = new ScriptedApp(m_succeed);
        created = app;
        destroyed = app->destroyed;
        probes.clear();
        // These are the addresses of the object's own pointers, not the probes, so they may be
        // followed only while the application object lives.
        for (const veyFreezeDetector::ProbePtr* p : {&app->mainProbe, &app->asyncProbe, &app->mainPoolProbe})
            probeSlots.push_back(p);
        return app;
    }
    // Probe names read while the application object still lives (at start-up).
    QStringList probes;
    std::vector<const veyFreezeDetector::ProbePtr*> probeSlots;
    TesselApp* created = nullptr;
    std::shared_ptr<bool> destroyed;

private:
    bool m_succeed;
};

// Turns on the info messages for one test. The rules hold for the whole process, so they must be
// dropped again at the end of the scope. It is declared ahead of the message capture and therefore
// outlives it.
struct InfoLogging
{
    InfoLogging() { QLoggingCategory::setFilterRules(QStringLiteral("vey.tessel.info=true")); }
    ~InfoLogging() { QLoggingCategory::setFilterRules(QString()); }
};

// With startUp() answering false no quit is ever queued, so run() has to come back by itself with
// 1, and still destroy the object and log both shutdown messages.
TEST(RunMethod, FailedStartUpReturnsOneAndStillShutsDown)
{
    InfoLogging info;
    qm25test::MessageCapture log;
    ScriptedRunner runner(false);
    // A process can have only one Qt application object, so the runner is lent the test program's
    // own. The cast holds because that object is a TesselApplication.
    runner.application = static_cast<TesselApplication*>(qApp);
    EXPECT_EQ(runner.run(), 1);
    EXPECT_TRUE(*runner.destroyed);
    EXPECT_TRUE(log.contains(QStringLiteral("Tessel shutting down...")));
    // The inner quotes belong to the message: Qt's debug stream puts a QString in quotes.
    EXPECT_TRUE(log.contains(QStringLiteral("Tessel shut down. \"Return code 1\"")));
    // run() names the thread it is called on, and the name remains after it returns.
    EXPECT_EQ(QThread::currentThread()->objectName(), QStringLiteral("Main Thread"));
}

// The success path: startUp() queues the quit, the event loop returns 0, and the same number must
// come back from run() and appear in the log.
TEST(RunMethod, NormalQuitReturnsTheEventLoopResult)
{
    InfoLogging info;
    qm25test::MessageCapture log;
    ScriptedRunner runner(true);
    runner.application = static_cast<TesselApplication*>(qApp);
    EXPECT_EQ(runner.run(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Tessel shut down. \"Return code 0\"")));
}

// Probes are read in a child that runs with or without the thread-pool option.
class ProbeNames : public TesselApp
{
public:
    bool startUp() override
    {
        // A probe that was not made is a null pointer and adds no name, so the list shows exactly
        // which exist, in the order main, async, pool.
        for (const veyFreezeDetector::ProbePtr& p : {mainProbe, asyncProbe, mainPoolProbe}) {
            if (p)
                names << p->objectName();
        }
        // A failed start-up ends the run without an event loop; the names are all this object is
        // for.
        return false;
    }
    // Static, so that the names can be compared after run() has finished with the object.
    static QStringList names;
};
QStringList ProbeNames::names;

class ProbeRunner : public ApplicationRunner
{
public:
    ProbeRunner() : ApplicationRunner(0, nullptr) {}
    TesselApp* createApplicationObject() override { return new ProbeNames; }
};

TEST(RunMethod, ThreadPoolProbesOnlyWithTheirOption)
{
    // The child does the checking and returns here; going on would make it start children of its
    // own.
    if (apptest::isChild()) {
        ProbeRunner runner;
        runner.run();
        QStringList expected{QStringLiteral("Main_probe")};
        // Without the option the list is Main_probe alone. With it there are three names, in the
        // order startUp() reads them.
        if (isCommandLineOptionSet(QStringLiteral("freezeCheckThreadPools")))
            expected << QStringLiteral("AsyncSingleProbe_probe")
                     << QStringLiteral("MainThreadPoolProbe_probe");
        EXPECT_EQ(ProbeNames::names, expected);
        return;
    }
    // Failed expectations in the child show up here only through its exit code, so each run must
    // give 0.
    EXPECT_EQ(apptest::runCurrentTestWithOptions({}), 0);
    EXPECT_EQ(apptest::runCurrentTestWithOptions({QStringLiteral("-freezeCheckThreadPools")}), 0);
}

// A real start-up and quit: the client state is written where the locations say.
// Quits at the first idle step, which comes only once the event loop runs.
class QuitWhenIdle : public ApplicationRunner
{
public:
    QuitWhenIdle() : ApplicationRunner(0, nullptr) {}
    TesselApp* createApplicationObject() override
    {
        auto* app = new TesselApp;
        // Connected before the start-up begins, so that no timeout can be missed.
        QObject::connect(&app->idleTimer(), &QTimer::timeout, qApp, &QCoreApplication::quit);
        return app;
    }
};

TEST(RunMethod, RealStartUpRunsUntilQuitAndSavesTheClientState)
{
    // Made before the run, as the saved state is looked for in this root's folder.
    apptest::SysRoot root;
    QuitWhenIdle runner;
    runner.application = static_cast<TesselApplication*>(qApp);
    EXPECT_EQ(runner.run(), 0);
    EXPECT_TRUE(QFile::exists(root.stateFolder() + QStringLiteral("/TesselClientState.json")));
}

// Gives the application a quit property that starts as false, in a state map made afresh for each
// test.
class WithQuitProperty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        quit = map->createProperty(QByteArray("/Client/Quit"),
                                   StateValue::makeTwoState(false, false, "", "", false), false);
        // The application gets only a weak reference: the property lives as long as the fixture
        // and the map hold it.
        app()->setQuitProperty(vey::WeakRef<Property>(quit));
    }
    // qApp outlives the fixture, so it must not keep this test's property for the tests that
    // follow.
    void TearDown() override { app()->setQuitProperty(vey::WeakRef<Property>()); }
    static TesselApplication* app() { return static_cast<TesselApplication*>(qApp); }
    // Needs a live property, so it cannot be called once quit has been reset.
    bool quitRequested() { return translatorCast<TwoStateTranslator>(quit)->state(); }

    // The translators are registered before the map exists, and both are done before SetUp()
    // creates a two-state property in it.
    vey::refptr<TesselStateMap> map = [] {
        registerMappingTranslators();
        return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    }();
    vey::refptr<Property> quit;
};

TEST_F(WithQuitProperty, CloseBecomesAQuitRequestOnce)
{
    QEvent close(QEvent::Close);
    // Accepted first, so that finding it not accepted afterwards proves the application refused
    // the close. sendEvent still returns true, as the event was handled.
    close.accept();
    EXPECT_TRUE(QCoreApplication::sendEvent(app(), &close));
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(quitRequested());

    // With the request made, a second close takes the default way.
    QEvent again(QEvent::Close);
    QCoreApplication::sendEvent(app(), &again);
    EXPECT_TRUE(quitRequested());

    // With the fixture's reference and the map gone, the application's weak reference has to cope
    // with a property that no longer exists. The last close has no expectation on it; getting
    // through it is the check.
    quit.reset();
    map.reset();
    QEvent orphan(QEvent::Close);
    QCoreApplication::sendEvent(app(), &orphan);
}

// Counts the presses that get past the application's notify().
class Clicks : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class Thrower : public QObject
{
public:
    bool unknown = false;

protected:
    bool event(QEvent* e) override
    {
        // Only the user event throws; everything else Qt sends the object is handled as usual.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // An int is not a std::exception, so this throw reaches a different handler from the one
        // below and has no text to log.
        if (unknown)
            throw 42;
        throw std::runtime_error("handler failed");
    }
};

TEST(TesselApplicationEvents, RealMouseClicksAreSwallowedAndThrowsAreCaught)
{
    Clicks widget;
    const QPointF at(1, 1);
    // This press and the touch one below differ only in their last argument, the source. The real
    // one is reported as handled, though the widget never sees it.
    QMouseEvent real(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                     Qt::MouseEventNotSynthesized);
    EXPECT_TRUE(QCoreApplication::sendEvent(&widget, &real));
    EXPECT_EQ(widget.presses, 0);

    QMouseEvent touch(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
                      Qt::MouseEventSynthesizedBySystem);
    QCoreApplication::sendEvent(&widget, &touch);
    EXPECT_EQ(widget.presses, 1);

    qm25test::MessageCapture log;
    Thrower thrower;
    QEvent thrown(QEvent::User);
    // A throw must not travel on through Qt's event dispatch. It is caught in notify(), which logs
    // it and reports the event as handled.
    EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &thrown));
    EXPECT_TRUE(log.contains(QStringLiteral("std::exception in TesselApplication::notify")));
    EXPECT_TRUE(log.contains(QStringLiteral("handler failed")));
    thrower.unknown = true;
    EXPECT_TRUE(QCoreApplication::sendEvent(&thrower, &thrown));
    EXPECT_TRUE(log.contains(QStringLiteral("unknown exception in TesselApplication::notify")));
}

// A button of the touch screen, in a window of its own.
class TouchButton
{
public:
    TouchButton()
    {
        // No OpenGL offscreen: the scene graph draws in software, as the program chooses there.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        // The scene graph backend can be chosen only before the first window is made, which is why
        // the window is a pointer filled in here and not a plain member.
        window = std::make_unique<QQuickWindow>();
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.12\n"
                          "Rectangle { width: 200; height: 200; property int clicks: 0\n"
                          "  MouseArea { anchors.fill: parent; onClicked: clicks++ } }\n",
                          QUrl());
        // create() gives null when the QML does not load. The error text is kept for the test to
        // print, and the window is then never shown.
        button.reset(qobject_cast<QQuickItem*>(component.create()));
        errors = component.errorString();
        if (!button)
            return;
        // This sets only the visual parent; the button is still owned by its unique_ptr.
        button->setParentItem(window->contentItem());
        window->resize(200, 200);
        window->show();
    }
    // Needs a loaded button, so the test asserts on the pointer first.
    int clicks() const { return button->property("clicks").toInt(); }
    // The point is the middle of the 200 by 200 window, well inside the MouseArea that fills it.
    void click() { QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100)); }

    // Declared first so that it is destroyed last, after the button it created and the window.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> button;
    QString errors;
};

// On the player the mouse does nothing; with the desktop bridge on, a click works as a tap.
TEST(TesselApplicationEvents, TheMouseActsAsAFingerOnlyWithTheBridgeOn)
{
    TesselApplication* app = static_cast<TesselApplication*>(qApp);
    const bool before = app->mouseActsAsFinger();
    TouchButton button;
    ASSERT_TRUE(button.button) << button.errors.toStdString();
    // A window that is not yet exposed could miss the click, and a count of 0 would then prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.window.get(), 5000));

    app->setMouseActsAsFinger(false);
    button.click();
    EXPECT_EQ(button.clicks(), 0);

    app->setMouseActsAsFinger(true);
    button.click();
    EXPECT_EQ(button.clicks(), 1);
    // The application is shared with the other tests, so the setting goes back. The checks after
    // the first switch are EXPECTs, which do not leave the test early, so this line is reached.
    app->setMouseActsAsFinger(before);
}

// The bridge is the environment's QM25_MOUSE=1 and nothing else.
TEST(TesselApplicationEvents, TheMouseBridgeIsTheEnvironmentsChoice)
{
    if (apptest::isChild()) {
        EXPECT_EQ(static_cast<TesselApplication*>(qApp)->mouseActsAsFinger(), qgetenv("QM25_MOUSE") == "1");
        return;
    }
    // The child inherits the variable from this process. An empty value is tried here and an unset
    // one after the loop, as the two are different states.
    for (const char* value : {"1", "0", "yes", ""}) {
        SCOPED_TRACE(value);
        qputenv("QM25_MOUSE", value);
        EXPECT_EQ(apptest::runCurrentTestWithOptions({}), 0);
    }
    qunsetenv("QM25_MOUSE");
    EXPECT_EQ(apptest::runCurrentTestWithOptions({}), 0);
}

// An argument list gains -reboot at its end only if it has none: with -aaa it grows from two
// entries to three, while one already holding -reboot stays at two.
TEST(LibraryRestore, RestartsOnceWithOneReboot)
{
    EXPECT_EQ(libraryBackupManager::LibraryBackupManager::restartArguments({"/bin/QM25", "-aaa"}),
              (QStringList{"/bin/QM25", "-aaa", "-reboot"}));
    EXPECT_EQ(libraryBackupManager::LibraryBackupManager::restartArguments({"/bin/QM25", "-reboot"}),
              (QStringList{"/bin/QM25", "-reboot"}));

    libraryBackupManager::LibraryBackupManager manager;
    std::vector<std::pair<QString, QStringList>> starts;
    // Stands in for starting a process: it records the call and reports success, so no second
    // player is launched.
    manager.setProcessStarter([&](const QString& program, const QStringList& arguments) {
        starts.push_back({program, arguments});
        return true;
    });
    // The client set-up connects the same slot again; it must still restart once.
    QObject::connect(&manager, &libraryBackupManager::LibraryBackupManager::restoreConfirmed, &manager,
                     &libraryBackupManager::LibraryBackupManager::closeAndRestart, Qt::UniqueConnection);
    // A unique connection refuses a pair of signal and slot that is already connected. If it were
    // doubled, this one signal would record two starts.
    emit manager.restoreConfirmed();
    ASSERT_EQ(starts.size(), 1u);
    const QStringList arguments = QCoreApplication::arguments();
    EXPECT_EQ(starts[0].first, arguments.first());
    EXPECT_EQ(starts[0].second.first(), arguments.first()) << "the program path is its first argument";
    EXPECT_EQ(starts[0].second.count(QStringLiteral("-reboot")), 1);
    EXPECT_EQ(starts[0].second.last(), QStringLiteral("-reboot"));
}

} // namespace

// The run method's meta-types travel in queued signals under these names.
TEST(RunMethod, MetaTypesByName)
{
    // Must come before the lookups, since a name nobody registered gives UnknownType.
    registerApplicationMetaTypes();
    for (const char* name :
         {"LibrarianTrackPointer", "LibrarianPerformanceDataPointer", "LibrarianTrackCollectionPointer",
          "LibrarianDatabaseConnectionInterfacePointer", "LibrarianListPointer", "LibrarianDevicePointer",
          "std::vector<qlonglong>", "VectorUniversalIds"})
        EXPECT_NE(QMetaType::type(name), int(QMetaType::UnknownType)) << name;
    // Both names have to lead to one type id, so that a signal declared with either can be
    // delivered to a slot using the other.
    EXPECT_EQ(QMetaType::type("VectorUniversalIds"), QMetaType::type("std::vector<qlonglong>"));
}

// Skins read the quit reasons as numbers and cannot make one. The scripts import Qt Quick as
// skins do: the module's shared colours are made of Qt Quick's colour type.
// The backup screen's part, as QML reaches the manager the GUI publishes: a backup made and
// installed, a restore prepared and confirmed.
TEST(LibraryRestore, QmlBacksUpAndRestoresThroughThePublishedManager)
{
    QTemporaryDir home;
    // The old values are kept because the environment belongs to the whole process. The home is
    // moved before the first library path is asked for.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    const QString library = libraryBackupManager::LibraryBackupManager::musicFolderPath("/Halcyon Library");
    ASSERT_TRUE(QDir().mkpath(library));
    {
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(library + "/m.db").constData(), &handle), SQLITE_OK);
        // A single table with one row is enough of a library to back up. The handle is closed
        // before the manager copies the file.
        sqlite3_exec(handle, "CREATE TABLE Track (id INTEGER PRIMARY KEY); INSERT INTO Track VALUES (1);",
                     nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
    libraryBackupManager::LibraryBackupManager manager;
    int restarts = 0;
    // Counts the restart and returns true in one expression, as the count is at least 1 after the
    // increment.
    manager.setProcessStarter([&](const QString&, const QStringList&) { return ++restarts > 0; });
    QQmlEngine engine;
    // Has to be set before the component is created, because its bindings read the manager at
    // once. The engine does not own the manager, which is declared earlier and so outlives it.
    engine.rootContext()->setContextProperty(QStringLiteral("libraryBackupManager"), &manager);
    QQmlComponent screen(&engine);
    // backUp() and restore() call their steps straight after one another, as the screen would on a
    // user's answers. Each failure is kept as "name: text", so the test can check both the wording
    // and the order.
    screen.setData("import QtQml 2.15\nQtObject {\n"
                   "  property bool canRestore: libraryBackupManager.canRestore\n"
                   "  property string lastBackup: libraryBackupManager.lastBackupDate\n"
                   "  property var failures: []\n"
                   "  property Connections c: Connections { target: libraryBackupManager\n"
                   "    function onBackupProgressFailed(name, text) { failures.push(name + ': ' + text) } }\n"
                   "  function backUp() { libraryBackupManager.backupDatabase(); "
                   "libraryBackupManager.backupCompleted() }\n"
                   "  function restore() { libraryBackupManager.restoreDatabase(); "
                   "libraryBackupManager.restoreCompleted();\n"
                   "    libraryBackupManager.restoreConfirmed() }\n"
                   "}",
                   QUrl());
    std::unique_ptr<QObject> object(screen.create());
    ASSERT_TRUE(object) << screen.errorString().toStdString();
    EXPECT_FALSE(object->property("canRestore").toBool());
    QMetaObject::invokeMethod(object.get(), "backUp");
    // The views re-read on the folder watcher's signal.
    emit manager.backupDirectoryChange();
    // The binding was false at creation and turns true only because the signal makes it read the
    // manager again.
    EXPECT_TRUE(object->property("canRestore").toBool());
    EXPECT_FALSE(object->property("lastBackup").toString().isEmpty());
    QMetaObject::invokeMethod(object.get(), "restore");
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(QFileInfo::exists(
        libraryBackupManager::LibraryBackupManager::musicFolderPath("/Halcyon Library Restore Complete")));
    EXPECT_TRUE(object->property("failures").toList().isEmpty());
    // A second backup while the first's copy is in the way says so on the screen.
    ASSERT_TRUE(QDir().mkpath(
        libraryBackupManager::LibraryBackupManager::musicFolderPath("/Halcyon Library Backup Temporary")));
    // The folder in the way makes the copying step fail, and backUp() still goes on to the
    // completing step, which fails in turn. Hence two failures, in that order.
    QMetaObject::invokeMethod(object.get(), "backUp");
    const QVariantList failures = object->property("failures").toList();
    // An assertion, because the entries below are read by index.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0].toString(), "Library Backup: Unable to backup database");
    // The empty copy it finished is not installed over the good backup.
    EXPECT_EQ(failures[1].toString(), "Library Backup: Unable to complete backup process");
    // The database from the first backup must still be in place after the failed second one.
    EXPECT_TRUE(QFileInfo::exists(
        libraryBackupManager::LibraryBackupManager::musicFolderPath("/Halcyon Library Backup/m.db")));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(RunMethod, QuitReasonsInQml)
{
    // Registers the types that the QML below imports, so it has to come before the components
    // load.
    registerTesselTypes();
    QQmlEngine engine;
    QQmlComponent reader(&engine);
    reader.setData("import QtQuick 2.15\nimport Tessel 1.0\nQtObject { property int reason: "
                   "QuitReasons.UpdateFirmware }",
                   QUrl());
    std::unique_ptr<QObject> object(reader.create());
    ASSERT_TRUE(object) << reader.errorString().toStdString();
    // The number itself is checked, since a skin that compares against 4 would break if the value
    // moved.
    EXPECT_EQ(object->property("reason").toInt(), 4);

    QQmlComponent maker(&engine);
    maker.setData("import QtQuick 2.15\nimport Tessel 1.0\nQuitReasons {}", QUrl());
    std::unique_ptr<QObject> made(maker.create());
    // Creating the type must give no object, and the reason has to reach whoever wrote the skin
    // through the error text.
    EXPECT_FALSE(made);
    EXPECT_TRUE(maker.errorString().contains(QStringLiteral("Can't create an enum.")))
        << maker.errorString().toStdString();
}
