/*
 * Runs the player's start-up, wholly or in part, inside the test process and checks what it leaves
 * behind. The whole-run tests hand an ApplicationRunner a TesselApp subclass that either watches
 * the running program from its idle timer or makes the client fail, then compare the exit status,
 * the log, the state files and the folders. The ClientSetUp tests skip the runner: they build a
 * state map, a host and a client, put the configuration into the map first where it matters, and
 * read the results back as properties. The other tests drive a single class, such as the
 * application's destructor or the GUI's host model. SysRoot gives the start-up and fixture tests a
 * temporary device tree, which has to exist before the paths of the player are worked out.
 */
#include "app/tests/AppTestSupport.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "Librarian/tests/OldLibraryFixture.h"
#include "library/progress/ProgressManager.h"

#include "gui/application/TesselGUI.h"
#include "assignments/Controller.h"
#include "Librarian/backup/LibraryBackupManager.h"
#include "Librarian/base/Errors.h"
#include "app/client/TesselClient.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "network/discovery/Discoverer.h"
#include "network/controllers/AnalyticsUserAgent.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceServer.h"
#include "app/firmware/MidiDeviceControl.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyHost.h"
#include "engine/root/DeckControl.h"
#include "engine/root/TesselEngine.h"
#include "gui/scriptroot/TesselScriptRoot.h"
#include "app/shell/ApplicationRunner.h"
#include "app/shell/TesselApp.h"
#include "app/shell/TesselApplication.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/statetree/TranslatorFactory.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/SyncControl.h"
#include "translators/IntegerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include "Librarian/library/Librarian.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>

namespace {

using qm25test::MessageCapture;

// The found property is used without a check, so the path must name a property that exists by the
// time of the call.
QString text(StateMap* map, const char* path)
{
    return StateValue::stringText(map->findProperty(QByteArray(path))->currentValue());
}

QStringList childNames(StateMap* map, const char* node)
{
    // A node's children are published as a list under "<node>/children", so "/Client" is read
    // through "/Client/children".
    vey::refptr<ChildListTranslator> list =
        translatorCast<ChildListTranslator>(map->findProperty(QByteArray(node) + "/children"));
    // A missing list reads as empty, so a contains() check on it fails the test instead of
    // crashing it.
    return list ? list->children() : QStringList();
}

// What a whole start-up made, read once the engine has rendered a few blocks.
struct Seen
{
    // The defaults are values the start-up test rejects, so a run that ends before the sampling
    // cannot pass by accident.
    QStringList clientChildren;
    QStringList librarianChildren;
    bool analyzerCommand = false;
    bool wifiSelection = false;
    QString engineConfiguration;
    QString initialized;
    int audioBlocks = 0;
    bool hostCallsClient = false;
    QString knownDeviceList;
    // The library backup's message box as the screen shows it: "title: message", empty while closed.
    QString backupFailure;
};

// A folder of the backup's beside the library the player keeps on its internal storage.
QString besideThePlayersLibrary(const QString& name)
{
    // The folder comes from the program's own folder map and is not spelled out here, so the tests
    // follow the player if its library moves. Callers create their SysRoot first, so that the
    // answer lies in the temporary tree.
    const std::string library = TesselApp::folderMap(true, QStringLiteral("QM25"))["TESSELLibrary"];
    return libraryBackupManager::LibraryBackupManager::parentOfLibrary(QString::fromStdString(library)) +
           QLatin1Char('/') + name;
}

// Searches depth first through the visual children, which is where items made by QML are found,
// and returns the first match.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    // This one return serves two cases: a null item comes back as null, so a program without a GUI
    // needs no check by the caller, and a match comes back as itself.
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

class WatchingApp : public TesselApp
{
public:
    // The sampling hangs on the idle timer because that fires inside the event loop, when the
    // start-up is over. The Seen belongs to the test and must outlive the run.
    explicit WatchingApp(Seen* seen) : m_seen(seen)
    {
        connect(&idleTimer(), &QTimer::timeout, this, [this] {
            if (m_done)
                return;
            // The probe's ping count stands for the audio blocks rendered so far.
            const veyFreezeDetector::ProbePtr& probe = client()->audioProbe();
            // Waits for three blocks, but not for ever: the tick counter rises only while the
            // blocks are short, ticks 1 to 99 return here and the 100th goes on with whatever was
            // counted. With no probe at all the sampling happens at once and records -1 blocks,
            // which the test's "at least 3" rejects.
            if (probe && probe->pingCount.load() < 3 && ++m_ticks < 100)
                return;
            // The quit asked for below takes effect a little later, so the timer can fire again;
            // the flag keeps later ticks from sampling a program that is shutting down or asking
            // twice.
            m_done = true;
            StateMap* map = stateMap().get();
            m_seen->clientChildren = childNames(map, "/Client");
            m_seen->librarianChildren = childNames(map, "/Client/Librarian");
            m_seen->analyzerCommand =
                bool(map->findProperty("/Client/Librarian/Analyzer/AddTrackToAnalysisQueue"));
            m_seen->wifiSelection = bool(map->findProperty("/Client/Wifi/SelectionIndex"));
            m_seen->engineConfiguration = text(map, "/Engine/Configuration");
            m_seen->initialized =
                map->propertyVariant(QStringLiteral("/Engine/TesselInitialized")).toString();
            m_seen->audioBlocks = probe ? probe->pingCount.load() : -1;
            m_seen->hostCallsClient = host()->client() == client().get();
            m_seen->knownDeviceList = QString::fromStdString(host()->folder("KnownDeviceList"));
            // The box is sought by object name and read only while open, so a closed or absent box
            // leaves backupFailure empty.
            if (QQuickItem* box = findItem(gui() ? gui()->rootObject() : nullptr,
                                           QStringLiteral("libraryBackupMessageBox")))
                if (box->property("open").toBool())
                    m_seen->backupFailure =
                        box->property("title").toString() + ": " + box->property("message").toString();
            // The program's own quit: "/Client/Quit" on ends the loop a little later.
            translatorCast<TwoStateTranslator>(map->findProperty("/Client/Quit"))->toggleOn();
        });
    }

private:
    // Not owned; it points at the test's local variable, which is read after run() has returned.
    Seen* m_seen;
    bool m_done = false;
    int m_ticks = 0;
};

// Puts the watching application in the place of the normal one; the rest of the run is the
// program's own.
class WatchingRunner : public ApplicationRunner
{
public:
    explicit WatchingRunner(Seen* seen) : ApplicationRunner(0, nullptr), m_seen(seen) {}
    TesselApp* createApplicationObject() override { return new WatchingApp(m_seen); }

private:
    Seen* m_seen;
};

// A client whose set-up fails in the library.
class FailingClient : public TesselClient
{
public:
    using TesselClient::TesselClient;
    // Throws before any set-up is done, so the progress interface is left untouched.
    void initialize(IProgressInterface*) override
    {
        // The code 11 is the part to follow: it has to come out again in the text shown to the
        // user, while the message of the exception does not appear there.
        throw librarian::exception(11, "database disk image is malformed");
    }
};

class FailingApp : public TesselApp
{
public:
    explicit FailingApp(QStringList* shown) : m_shown(shown) {}

protected:
    // Replaces only the class of the client; host and state map are the ones the start-up has
    // already made, so the failure arises at the same step as a real one.
    vey::refptr<TesselClient> createClient() override
    {
        return vey::makeRefcounted<FailingClient>(host().get(), stateMap(), host()->deviceManager());
    }
    // Collects the text instead of showing it, so that no dialog can hold up the test.
    void showStartUpError(const QString& text) override { *m_shown << text; }

private:
    QStringList* m_shown;
};

class FailingRunner : public ApplicationRunner
{
public:
    FailingRunner() : ApplicationRunner(0, nullptr) {}
    // The list lives in the runner and not in the application, so the test can still read it when
    // the run is over.
    TesselApp* createApplicationObject() override { return new FailingApp(&shown); }
    QStringList shown;
};

} // namespace

// The whole start-up on a null audio device: progress in order, the client's nodes, the engine
// on the audio callback, and a quit that saves the state files.
TEST(ClientStartUp, StartsIntoTheEventLoopAndQuitsInOrder)
{
    // Must come before anything that asks for a path, because it sets the variable that moves the
    // device tree into the temporary folder.
    apptest::SysRoot root;
    // "null" is ALSA's device that discards its output, so the audio callback runs on a machine
    // without a sound card. The variable is removed right after the run to keep it from later
    // tests in this process.
    qputenv("QM25_EXTRA_PCM", "null");
    // The player keeps its library, and the backup's folders beside it, on its internal storage.
    const QString interrupted = besideThePlayersLibrary(QStringLiteral("Halcyon Library Backup Temporary"));
    // Stands for the leftover of a backup that was cut off; the start-up is expected to remove it,
    // which is checked after the run.
    QDir().mkpath(interrupted);
    Seen seen;
    int status = -1;
    {
        // The info categories are switched on for this scope only; the progress, watch and
        // constants lines checked below depend on them.
        MessageCapture capture(
            MessageCapture::TextOnly,
            QStringLiteral("vey.tessel.info=true\nvey.tessel.engine.info=true\nvey.vfs.info=true"));
        WatchingRunner runner(&seen);
        // A process can have only one Qt application object, so the runner is given the one that
        // exists. The cast is unchecked: the test program must have created a TesselApplication.
        runner.application = static_cast<TesselApplication*>(qApp);
        // Blocks until the watching application has asked for the quit, so the Seen is complete
        // from here on.
        status = runner.run();
        qunsetenv("QM25_EXTRA_PCM");

        // Keeps the lines that begin with "Progress: "; rfind with position 0 looks only at the
        // start of the line.
        std::vector<std::string> progress;
        for (const std::string& line : capture.messages())
            if (line.rfind("Progress: ", 0) == 0)
                progress.push_back(line);
        // Order and number both count: a step that is added, renamed or dropped in the start-up
        // has to be changed here too. There is no 90 % step.
        EXPECT_THAT(progress,
                    ::testing::ElementsAre(
                        "Progress: 10 % : Initializing File System", "Progress: 20 % : Creating Host",
                        "Progress: 30 % : Initializing Host", "Progress: 40 % : Creating Client",
                        "Progress: 50 % : Initializing Client", "Progress: 60 % : Initializing Engine",
                        "Progress: 70 % : Creating Graphical User Interface",
                        "Progress: 80 % : Initializing Graphical User Interface",
                        "Progress: 100 % : Complete"));
        EXPECT_TRUE(capture.contains(QStringLiteral("Constants loaded from qrc")));
        // Each path to watch is reported either as watched or as missing. Adding the two counts
        // gives 5 whichever of the folders happen to exist on the machine.
        EXPECT_EQ(capture.count(QStringLiteral("watchPath: Watching")) +
                      capture.count(QStringLiteral("does not exist")),
                  5);
    }
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(QDir(interrupted).exists()) << "an interrupted backup is thrown away";
    for (const char* node : {"Locations", "MidiDeviceControl", "HalcyonConnect", "Librarian", "Assignments"})
        EXPECT_TRUE(seen.clientChildren.contains(QLatin1String(node))) << node;
    // The library controller brings the analyser with it; it and its queue thread went before
    // the quit above returned 0.
    EXPECT_TRUE(seen.librarianChildren.contains(QLatin1String("Analyzer")));
    EXPECT_TRUE(seen.analyzerCommand);
    EXPECT_TRUE(seen.wifiSelection) << "the Wi-Fi node, with no connection manager behind it";
    EXPECT_EQ(seen.engineConfiguration, QStringLiteral("QM25"));
    EXPECT_EQ(seen.initialized, QStringLiteral("Yes"));
    EXPECT_TRUE(seen.hostCallsClient);
    EXPECT_GE(seen.audioBlocks, 3) << "the engine runs on the audio callback";
    EXPECT_EQ(seen.knownDeviceList, QStringLiteral("vfs:/Devices/QM25/KnownDevices.xml"));
    // The files are looked for after run() has returned because saving them is part of the quit.
    for (const char* file : {"TesselClientState.json", "TesselGuiState.json"})
        EXPECT_TRUE(QFile::exists(QDir(root.stateFolder()).filePath(QLatin1String(file)))) << file;
    // A relative name resolves against the working folder, where a state file would land if its
    // folder were not set.
    EXPECT_FALSE(QFile::exists(QStringLiteral("TesselClientState.json"))) << "nothing in the working folder";
}

// A restore prepared before the restart whose copy was damaged since is not installed: the
// player starts on the library it had, keeps the copy for the next start, and says so on the
// screen once it is up (the failure comes before any screen listens).
TEST(ClientStartUp, ARestoreThatCannotBeInstalledIsSaidOnTheScreen)
{
    apptest::SysRoot root;
    qputenv("QM25_EXTRA_PCM", "null");
    const QString prepared = besideThePlayersLibrary(QStringLiteral("Halcyon Library Restore Complete"));
    // The folder's presence under this name is what makes the start-up try to install a restore.
    ASSERT_TRUE(QDir().mkpath(prepared));
    {
        // The inner scope closes the file, so its content is on disk before the start-up opens it.
        // 4096 times 'x' has no database header and cannot be read as a library.
        QFile damaged(prepared + QStringLiteral("/m.db"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
    }
    Seen seen;
    WatchingRunner runner(&seen);
    runner.application = static_cast<TesselApplication*>(qApp);
    const int status = runner.run();
    qunsetenv("QM25_EXTRA_PCM");
    EXPECT_EQ(status, 0);
    // Title and message are joined with ": " by the watcher; an empty string here would mean that
    // the box was not open when it looked.
    EXPECT_EQ(seen.backupFailure.toStdString(), "Library Restore: Unable to complete restore process");
    EXPECT_TRUE(QFileInfo::exists(prepared + QStringLiteral("/m.db"))) << "the next start tries again";
}

// A library failure in the client's set-up is shown with its code and ends the run with 1.
TEST(ClientStartUp, LibraryFailureEndsWithStatusOne)
{
    apptest::SysRoot root;
    FailingRunner runner;
    runner.application = static_cast<TesselApplication*>(qApp);
    MessageCapture capture;
    EXPECT_EQ(runner.run(), 1);
    // Comparing the whole list also proves that the error was shown exactly once.
    EXPECT_EQ(runner.shown, QStringList{QStringLiteral("Halcyon Zenith failed to start. Code: 11")});
    // FailingApp's override does not log, so this line comes from the start-up code itself: the
    // failure is logged as well as shown.
    EXPECT_TRUE(capture.contains(QStringLiteral("Halcyon Zenith failed to start. Code: 11")));
}

namespace {

// Builds the parts under a client without the application around them. Tests write the
// configuration with setText() and then call build(); calling TearDown() and SetUp() in mid-test
// gives an empty map again, while both temporary folders stay.
class ClientSetUp : public ::testing::Test
{
protected:
    // The translators must be registered before properties are read through them; once for the
    // whole suite is enough.
    static void SetUpTestSuite() { registerMappingTranslators(); }
    void SetUp() override
    {
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    }
    // Goes against the order of creation, since the client was built on the host's plain pointer
    // and the host on the map. Resetting an empty pointer does nothing, so a test may call this
    // itself before gtest does.
    void TearDown() override
    {
        client.reset();
        host.reset();
        map.reset();
    }
    void setText(const char* path, const QByteArray& value)
    {
        map->createProperty(QByteArray(path), StateValue::makeString(value), true);
    }
    // Passes no progress interface, so nothing is reported during the set-up. The map's restore
    // ends only after the client has initialised itself.
    void build()
    {
        client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
        client->initialize(nullptr);
        map->endRestore();
    }
    int integer(const char* path)
    {
        // -1 means that there is no such integer property, which keeps it apart from the 0 that
        // several tests expect as a real value.
        vey::refptr<IntegerTranslator> value = translatorCast<IntegerTranslator>(map->findProperty(path));
        return value ? int(value->unnormalized()) : -1;
    }

    // The first member, so the device tree is in place before SetUp() makes the host and is
    // removed after everything that uses it.
    apptest::SysRoot root;
    QTemporaryDir files;
    vey::refptr<TesselStateMap> map;
    vey::refptr<veyHost> host;
    vey::refptr<TesselClient> client;
};

} // namespace

TEST(ClientValues, DateFormatAndTrackDataCapacity)
{
    // The expected results depend on which of month and day comes first: "yyyy-MM-dd" opens with
    // the year but still gives month first, and "yy", which has neither, gives day first.
    const std::pair<const char*, const char*> formats[] = {{"d/M/yy", "%d/%m/%Y"},
                                                           {"dd.MM.yyyy", "%d/%m/%Y"},
                                                           {"M/d/yy", "%m/%d/%Y"},
                                                           {"yyyy-MM-dd", "%m/%d/%Y"},
                                                           {"yy", "%d/%m/%Y"}};
    for (const auto& [locale, library] : formats)
        EXPECT_EQ(TesselClient::libraryDateFormat(QLatin1String(locale)), QLatin1String(library)) << locale;

    // 64 bits wide because the products below exceed 32 bits, and multiplied before the division
    // so that the fraction survives: 14 / 10 alone would be 1.
    const uint64_t gib = 1ull << 30;
    // The first three results fit the second argument plus the size rounded to whole GiB: 1.4
    // rounds to 1 and gives 3, 1.6 rounds to 2 and gives 4. With the flag set, the larger inputs
    // of the last case still give 2.
    EXPECT_EQ(TesselClient::trackDataCapacity(false, 2, gib * 14 / 10), 3);
    EXPECT_EQ(TesselClient::trackDataCapacity(false, 2, gib * 16 / 10), 4);
    EXPECT_EQ(TesselClient::trackDataCapacity(false, 2, 0), 3) << "at least one GiB";
    EXPECT_EQ(TesselClient::trackDataCapacity(true, 4, gib * 8), 2);
}

// The memory step warns once per new 100 MB above the threshold; an unreadable status reads 0.
TEST_F(ClientSetUp, MemoryWarningThresholds)
{
    build();
    const QString status = files.filePath(QStringLiteral("status"));
    // The file is closed when the lambda ends, so the client reads complete content. Truncating
    // matters as well: a rest of the longer, earlier text would otherwise remain behind the new
    // one.
    const auto write = [&](const QByteArray& content) {
        QFile file(status);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    client->setProcessStatusPath(status);
    // A known peak just below the first reading, so that reading counts as a new peak.
    translatorCast<IntegerTranslator>(map->findProperty("/Client/MemoryPeak"))->setUnnormalized(1550);

    // 1638400 kB / 1024 = 1600 MB. The VmPeak line is a decoy: taking its 9999 kB would give 9.
    write("Name:\tQM25\nVmPeak:\t9999 kB\nVmSize:\t1638400 kB\n");
    MessageCapture capture;
    client->updateMemoryMetrics();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 1600);
    EXPECT_EQ(integer("/Client/MemoryPeak"), 1600);
    // The threshold moves up to a full hundred: 1600 stays 1600, and the 1650 read further down
    // makes it 1700.
    EXPECT_EQ(client->memoryWarningThresholdMb(), 1600);
    client->updateMemoryMetrics();
    EXPECT_EQ(capture.count(QStringLiteral("MEMORY WARNING")), 1) << "no new peak, no warning";
    // 1689600 kB / 1024 = 1650 MB, a new peak above the threshold of 1600, hence the second
    // warning. The capture's count is cumulative.
    write("VmSize:\t1689600 kB\n");
    client->updateMemoryMetrics();
    EXPECT_EQ(capture.count(QStringLiteral("MEMORY WARNING")), 2);
    EXPECT_EQ(client->memoryWarningThresholdMb(), 1700);

    // A wrong unit, a missing number and a missing line; each must read as 0 and not leave the
    // previous value standing.
    for (const QByteArray& bad :
         {QByteArray("VmSize:\t12 MB\n"), QByteArray("VmSize:\n"), QByteArray("garbage")}) {
        write(bad);
        client->updateMemoryMetrics();
        EXPECT_EQ(integer("/Client/MemoryUsed"), 0) << bad.constData();
    }
    client->setProcessStatusPath(files.filePath(QStringLiteral("absent")));
    client->updateMemoryMetrics();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 0);
    // The zero readings have not lowered the peak; it keeps the highest good value.
    EXPECT_EQ(integer("/Client/MemoryPeak"), 1650);
}

// The statistics pass runs on every 101st idle call.
TEST_F(ClientSetUp, IdlePassEvery101stCall)
{
    build();
    const QString status = files.filePath(QStringLiteral("status"));
    QFile file(status);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("VmSize:\t2048 kB\n");
    // Closing flushes the 2048 kB to disk, where the client's own read must find them.
    file.close();
    client->setProcessStatusPath(status);
    for (int call = 1; call <= 100; ++call)
        client->idle();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 0);
    client->idle();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 2);
    // These are calls 102 to 200 in all; the next pass is due on call 202.
    for (int call = 1; call <= 99; ++call)
        client->idle();
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("VmSize:\t4096 kB\n");
    file.close();
    // Call 201 with the new content already in place: the value staying at 2 proves that no pass
    // ran, where a period of 100 would already show 4.
    client->idle();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 2);
    client->idle();
    EXPECT_EQ(integer("/Client/MemoryUsed"), 4);

    // A busy library is skipped, never waited for.
    std::unique_lock<std::shared_mutex> busy(client->librarian()->lockForWriting());
    // This thread holds the lock exclusively, so a purge that waited for it would hang here.
    // Returning at all is the check.
    client->purgeObjectIdMaps();
}

// Preset assignments come from "<AssignmentPath>/PresetAssignmentFiles/<Name>", none while a
// controller waits for new firmware; players have no user folder.
TEST_F(ClientSetUp, AssignmentFolders)
{
    // Set before build(), while the two folder properties are set after it: setUpAssignments() has
    // to pick those up when it is called.
    setText("/Configuration/Name", "TX600");
    build();
    setText("/Client/Locations/AssignmentPath", files.path().toUtf8());
    setText("/Client/Locations/UserAssignmentPath", "/user");
    client->setUpAssignments();
    ASSERT_TRUE(client->assignmentController());
    EXPECT_EQ(client->assignmentController()->presetFolders(),
              std::vector<std::string>{
                  (files.path() + QStringLiteral("/PresetAssignmentFiles/TX600")).toStdString()});
    EXPECT_EQ(client->assignmentController()->userFolder(), "/user");

    // The user path set above is still "/user"; the empty folder expected below therefore comes
    // from the player setting alone. The controller is fetched from the client again after the
    // second set-up.
    setText("/Configuration/Player", "true");
    client->setUpAssignments();
    EXPECT_TRUE(client->assignmentController()->userFolder().empty());
}

// The start-up meets a library of an older schema: it is migrated while the splash screen
// says so, and the player goes on with it.
TEST_F(ClientSetUp, AnOldLibraryIsMigratedUnderTheSplashScreensMessage)
{
    const QString library = root.path() + QStringLiteral("/media/kb90-internal/Halcyon Library");
    ASSERT_TRUE(QDir().mkpath(library));
    ASSERT_TRUE(testsupport::writeOldLibrary(testsupport::OldLibrary(), library.toStdString()));
    setText("/Configuration/Player", "true");
    // Replaces the fixture's host, whose folder map is empty, before any client is built on it, so
    // that the client finds the old library.
    host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{{"TESSELLibrary", library.toStdString()}}, map);

    // Records each message as it changes; the list must hold exactly the migration's one at the
    // end.
    struct Splash : ProgressManager
    {
        void onMessageChanged() override { messages << message(); }
        QStringList messages;
    } splash;
    // Does the steps of build() by hand, because build() passes no progress interface and the
    // message would have nowhere to go.
    client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
    client->initialize(&splash);
    map->endRestore();
    EXPECT_EQ(splash.messages, QStringList{QStringLiteral("Migrating Database to latest version")});

    const std::shared_ptr<librarian::Device> device = client->librarian()->currentDevice();
    ASSERT_TRUE(device);
    const std::shared_ptr<librarian::Database> database = device->database(librarian::EDatabaseType::Library);
    ASSERT_TRUE(database);
    // The newest schema the migration reaches; a further migration step has to raise this number.
    EXPECT_EQ(database->databaseVersion(), (librarian::DatabaseVersion{1, 17, 0}));
    // The version alone would not show that the content survived; the path of track 1 does.
    EXPECT_EQ(testsupport::scalar<std::string>(*database->connection(), "SELECT path FROM Track WHERE id = 1"),
              "Music/Song.MP3");
}

namespace {

class SocketCountApp : public TesselApp
{
public:
    explicit SocketCountApp(const vey::refptr<StateMap>& map)
    {
        // Supplies the property that the handler under test writes to, since this application
        // never goes through a start-up.
        m_numberOfDirectorySockets =
            map->createProperty(QByteArray("/Network/NumberOfDirectorySockets"),
                                StateValue::makeIntegerWithDefault(0, -16777216, 16777216), false);
    }
};

} // namespace

// The property follows every count; the log shows only new highs (a process-wide high, hence
// the child process).
TEST(ClientStartUp, DirectorySocketCountLogsNewHighsOnly)
{
    // The parent only starts the child and judges its exit status; everything below runs in the
    // child, where the process-wide high has not been raised by other tests.
    if (!apptest::isChild()) {
        EXPECT_EQ(apptest::runCurrentTestWithOptions({}), 0);
        return;
    }
    registerMappingTranslators();
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    SocketCountApp app(map);
    MessageCapture capture(MessageCapture::TextOnly, QStringLiteral("vey.tessel.network.info=true"));
    std::vector<int> shown;
    // The 3 is the telling case: it is below the high of 5, so the property takes it but the log
    // does not.
    for (int count : {2, 5, 3, 6}) {
        app.onNumberOfDirectorySocketsChanged(count);
        shown.push_back(int(translatorCast<IntegerTranslator>(
                                map->findProperty(QByteArray("/Network/NumberOfDirectorySockets")))
                                ->unnormalized()));
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 5, 3, 6}));
    std::vector<std::string> logged;
    for (const std::string& line : capture.messages())
        if (line.find("Number of directory sockets changed:") != std::string::npos)
            logged.push_back(line);
    EXPECT_THAT(logged, ::testing::ElementsAre("Number of directory sockets changed: 2",
                                               "Number of directory sockets changed: 5",
                                               "Number of directory sockets changed: 6"));
}

// The configured rate selects its entry when the device offers it and always becomes the
// engine's rate; the engine's audio probe counts blocks.
TEST_F(ClientSetUp, EngineTakesTheConfiguredSampleRate)
{
    // 48000 is on the offered list and becomes the selection. 12345 is not, so the selection stays
    // on 44100 while the engine still runs at 12345.
    const struct
    {
        const char* configured;
        QString selected;
        uint32_t rate;
    } cases[] = {{"48000", QStringLiteral("48000"), 48000}, {"12345", QStringLiteral("44100"), 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        // Each case starts on a new map, so neither the selection nor the engine of the previous
        // one carries over. The first round merely replaces what gtest has just set up.
        TearDown();
        SetUp();
        setText("/Configuration/NumberOfDecks", "2");
        setText("/Configuration/SampleRate", c.configured);
        // The list starts on its first entry, 44100, so finding 48000 selected later proves that
        // the client changed it.
        map->createProperty(QByteArray("/Host/AudioDeviceSampleRates"),
                            StateValue::fromQStringListWithIndex(0, 0, {"44100", "48000"}, false), true);
        build();
        // Made anew in each round, so the constants line must come from this round's engine.
        MessageCapture capture(MessageCapture::TextOnly, QStringLiteral("vey.tessel.engine.info=true"));
        client->createEngine(nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("Constants loaded from qrc")));
        EXPECT_EQ(
            translatorCast<StringListTranslator>(map->findProperty("/Host/AudioDeviceSampleRates"))->string(),
            c.selected);
        EXPECT_EQ(client->audioInfo().sampleRate, c.rate);
        ASSERT_TRUE(client->engine());
        EXPECT_EQ(client->engine()->sampleRate(), double(c.rate));
        ASSERT_TRUE(client->audioProbe());
        EXPECT_EQ(client->audioProbe()->objectName(), QStringLiteral("Audio_probe"));
    }
    // The assignment controller's MIDI clock reaches the engine's global sync.
    client->setUpAssignments();
    EXPECT_EQ(client->engine()->syncControl()->globalSyncControl()->syncable()->midiSync(),
              client->assignmentController()->midiSync().get());
    // Without this, the comparison above would also hold if both sides were null.
    EXPECT_TRUE(client->assignmentController()->midiSync());
}

// QML reads each deck's loaded track through the script root; a change of the deck's track
// data reaches it from the engine's deck control.
TEST_F(ClientSetUp, TheGuiHandsEachDecksTrackDataToTheScriptRoot)
{
    setText("/Configuration/Player", "true");
    setText("/Configuration/NumberOfDecks", "2");
    build();
    client->createEngine(nullptr);
    TesselGUIServices services;
    services.engine = client->engine();
    // The GUI gets the engine through the services and no network; it makes its own nodes, hence
    // the second endRestore().
    vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map, nullptr, services);
    map->endRestore();
    int deck2 = 0;
    QObject::connect(gui->scriptRoot(), &TesselScriptRoot::trackDataDeck2Changed, [&deck2] { ++deck2; });
    const vey::refptr<TwoStateTranslator> flag =
        translatorCast<TwoStateTranslator>(map->findProperty("/Engine/Deck2/Track/TrackData"));
    ASSERT_TRUE(flag);
    // Writes the opposite of the current state, so that there is a real change whatever the flag
    // was.
    flag->toggle(!flag->state());
    EXPECT_EQ(deck2, 1);
    // The paths count decks from 1 and the engine's list from 0, so "Deck2" is entry 1.
    EXPECT_EQ(gui->scriptRoot()->trackDataDeck2(),
              client->engine()->decks()[1]->trackDeckControl()->trackData().get());
}

namespace {

// An application whose exchange someone else still holds at quit.
class HeldNetworkApp : public TesselApp
{
public:
    // Sets the member directly, so that the destructor meets an exchange without a start-up having
    // made one.
    explicit HeldNetworkApp(const vey::refptr<veyNetworkExchange::Network>& network) { m_network = network; }
};

} // namespace

// The quit waits for a held exchange ten rounds at most, then goes on.
TEST(ClientStartUp, QuitWaitsForTheExchangeTenRoundsAtMost)
{
    auto discoverer = vey::makeRefcounted<veyDiscoverer::Discoverer>(QUuid::createUuid());
    // This reference stays with the test, so the application can never see itself as the last
    // holder and has to use up all its rounds.
    vey::refptr<veyNetworkExchange::Network> held = veyNetworkExchange::makeNetwork(discoverer, {});
    MessageCapture capture(MessageCapture::TextOnly, QStringLiteral("vey.network.debug=true"));
    // The wait is part of the destructor, so creating and deleting the application is the whole
    // quit.
    delete new HeldNetworkApp(held);
    EXPECT_EQ(capture.count(QStringLiteral("Waiting for end of network operations ...")), 10);
    held.reset();
}

// The GUI hands QML the peers' host model only when there is a network to list.
TEST(ClientStartUp, TheGuiHostModelNeedsANetwork)
{
    apptest::SysRoot root;
    const vey::refptr<StateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    EXPECT_EQ(vey::makeRefcounted<TesselGUI>(map)->getHostModel(), nullptr);
    auto discoverer = vey::makeRefcounted<veyDiscoverer::Discoverer>(QUuid::createUuid());
    vey::refptr<veyNetworkExchange::Network> network = veyNetworkExchange::makeNetwork(discoverer, {});
    {
        // The GUI is gone at the end of this scope, before the test lets go of the network.
        vey::refptr<TesselGUI> gui = vey::makeRefcounted<TesselGUI>(map, network);
        EXPECT_NE(gui->getHostModel(), nullptr);
    }
    network.reset();
}

// Usage analytics exist only where the configuration asks for them; there a hit written into
// "/Client/Analytics/Post" reaches the configured endpoint with the device's own user agent.
TEST_F(ClientSetUp, AnalyticsFollowTheConfigurationAndPostWithTheDevicesUserAgent)
{
    QTcpServer collector;
    // No port is given, so the system picks a free one, which the endpoint setting below then
    // names.
    ASSERT_TRUE(collector.listen(QHostAddress::LocalHost));
    QByteArray received;
    // A request may arrive in several pieces, so they are joined in one buffer.
    QObject::connect(&collector, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = collector.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, [&received, socket] { received += socket->readAll(); });
    });
    QSettings settings;
    // Written before the client is built. These settings outlive the test's objects, which is why
    // the last line removes the whole group.
    settings.setValue("Analytics/Endpoint", QStringLiteral("http://127.0.0.1:%1").arg(collector.serverPort()));
    settings.setValue("Analytics/Token", "UA-7");

    build();
    EXPECT_FALSE(client->analyticsController());
    EXPECT_FALSE(childNames(map.get(), "/Client").contains(QStringLiteral("Analytics")));
    // Starts again with an empty map, since the first half has to show a client without analytics.
    TearDown();
    SetUp();

    setText("/Configuration/Analytics", "true");
    build();
    ASSERT_TRUE(client->analyticsController());
    EXPECT_TRUE(childNames(map.get(), "/Client").contains(QStringLiteral("Analytics")));
    const QString userAgent = analyticsUserAgent();
    EXPECT_EQ(text(map.get(), "/Client/Analytics/UserAgentString"), userAgent);
    translatorCast<StringTranslator>(map->findProperty("/Client/Analytics/Post"))
        ->setString(QStringLiteral("v=1&tid=UA-7&t=event"));
    // Server and sender share this thread, so the wait must keep the event loop running. The body
    // is the last part of an HTTP request; once it is there, the request line and headers checked
    // below are too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.endsWith("v=1&tid=UA-7&t=event"); }))
        << received.toStdString();
    EXPECT_TRUE(received.startsWith("POST /collect "));
    EXPECT_TRUE(received.contains(userAgent.toUtf8()));
    settings.remove("Analytics");
}
